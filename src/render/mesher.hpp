#pragma once
// The chunk mesher: bakes one chunk's blocks, the facing layers of its four edge neighbours and
// its biome ids into two sets of mesh data, one for blocks not marked transparent and one for
// transparent blocks and every cross-model block. Hidden faces are culled; face shade, corner
// occlusion and the biome tint of grass and leaves go into the vertex colours, per-corner sky
// and block light into the three-float light attribute. Pure CPU work: no scene objects, safe
// on any thread as long as each thread brings its own Workspace.

#include "blocks/block_registry.hpp"
#include "platform/mesh.hpp"
#include "render/light.hpp"
#include "world/chunk.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tv::mesher {

// Geometry handed to the renderer: five parallel lists.
//   v   positions, 3 floats per vertex (chunk-local block coordinates in chunk meshes)
//   tri triangle indices, 3 per triangle
//   uv  atlas coordinates, 2 floats per vertex
//   n   3 floats per vertex: (sky light, block light, 0) in chunk meshes, a normal elsewhere
//   c   RGBA colour, 4 floats per vertex; tinted channels may exceed 1
struct MeshData {
    std::vector<float> v;
    std::vector<std::uint32_t> tri;
    std::vector<float> uv;
    std::vector<float> n;
    std::vector<float> c;

    std::size_t vertex_count() const { return v.size() / 3; }
    bool operator==(const MeshData&) const = default;
};

// A read-only look at mesh data held elsewhere (a Workspace); valid until that owner builds again.
struct MeshView {
    std::span<const float> v;
    std::span<const std::uint32_t> tri;
    std::span<const float> uv;
    std::span<const float> n;
    std::span<const float> c;
    // The triangles by the section of their blocks: run k holds triangles [end of run k - 1,
    // end of run k) (the first from 0), all of blocks in rows of its section.
    struct SectionRun {
        std::uint32_t end;
        std::uint8_t section;
    };
    std::span<const SectionRun> sections;

    std::size_t vertex_count() const { return v.size() / 3; }
    MeshData to_data() const;
};

enum class FaceTile : std::uint8_t { top, bottom, side };

struct FaceCorner {
    std::array<int, 3> offset;  // corner in the unit cell
    int uu, vv;                 // tile parameters: 0 = low edge of the tile, 1 = high edge
};

struct Face {
    std::array<int, 3> nb;  // offset of the cell across the face
    double shade;
    std::array<int, 3> t;   // direction in which uu grows
    std::array<int, 3> b;   // direction in which vv grows
    FaceTile which;
    std::array<FaceCorner, 4> corners;  // drawing order; triangles (0, 1, 2) and (0, 2, 3)
};

// The six cube faces: +Y, -Y, -Z, +Z, -X, +X.
inline constexpr std::array<Face, 6> FACES = {{
    {{0, 1, 0}, 1.0, {1, 0, 0}, {0, 0, 1}, FaceTile::top,
     {{{{0, 1, 0}, 0, 0}, {{0, 1, 1}, 0, 1}, {{1, 1, 1}, 1, 1}, {{1, 1, 0}, 1, 0}}}},
    {{0, -1, 0}, 0.5, {1, 0, 0}, {0, 0, 1}, FaceTile::bottom,
     {{{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{1, 0, 1}, 1, 1}, {{0, 0, 1}, 0, 1}}}},
    {{0, 0, -1}, 0.8, {-1, 0, 0}, {0, 1, 0}, FaceTile::side,
     {{{{1, 0, 0}, 0, 0}, {{0, 0, 0}, 1, 0}, {{0, 1, 0}, 1, 1}, {{1, 1, 0}, 0, 1}}}},
    {{0, 0, 1}, 0.8, {1, 0, 0}, {0, 1, 0}, FaceTile::side,
     {{{{0, 0, 1}, 0, 0}, {{1, 0, 1}, 1, 0}, {{1, 1, 1}, 1, 1}, {{0, 1, 1}, 0, 1}}}},
    {{-1, 0, 0}, 0.6, {0, 0, 1}, {0, 1, 0}, FaceTile::side,
     {{{{0, 0, 0}, 0, 0}, {{0, 0, 1}, 1, 0}, {{0, 1, 1}, 1, 1}, {{0, 1, 0}, 0, 1}}}},
    {{1, 0, 0}, 0.6, {0, 0, -1}, {0, 1, 0}, FaceTile::side,
     {{{{1, 0, 1}, 0, 0}, {{1, 0, 0}, 1, 0}, {{1, 1, 0}, 1, 1}, {{1, 1, 1}, 0, 1}}}},
}};

// Corner brightness by occlusion level 0 (both edge cells solid) .. 3 (nothing solid).
inline constexpr std::array<double, 4> AO_BRIGHT = {0.45, 0.65, 0.82, 1.0};

inline constexpr std::array<int, 3> LEAF_BLOCKS = {LEAVES_OAK, LEAVES_SPRUCE, LEAVES_BIRCH};

// Two upright quads through the cell's diagonals, inset 0.1 from the corners.
inline constexpr std::array<std::array<std::array<double, 3>, 4>, 2> CROSS_QUADS = {{
    {{{0.1, 0.0, 0.1}, {0.9, 0.0, 0.9}, {0.9, 1.0, 0.9}, {0.1, 1.0, 0.1}}},
    {{{0.9, 0.0, 0.1}, {0.1, 0.0, 0.9}, {0.1, 1.0, 0.9}, {0.9, 1.0, 0.1}}},
}};

// Edge neighbours in the order west (cx - 1), east (cx + 1), north (cz - 1), south (cz + 1);
// an empty span is a missing neighbour, whose facing layer counts as air and open sky.
using Neighbors = std::array<std::span<const std::uint8_t>, 4>;

// A chunk's height in sections of SECTION_HEIGHT rows, the unit of the drawn meshes' parts and
// of the sight between them (see SectionLinks).
inline constexpr int SECTION_HEIGHT = 16;
inline constexpr int SECTIONS = WORLD_HEIGHT / SECTION_HEIGHT;

// Which faces of each section see each other through the section: for section s, the bit of
// the pair of faces (a, b), a != b (link_bit), is set when a path of cells that are not opaque
// cubes (light::CELL_OPAQUE) runs inside it from a cell on face a to a cell on face b. Faces:
// 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z. What no such path joins, nothing seen through the section
// joins either.
using SectionLinks = std::array<std::uint16_t, SECTIONS>;
inline constexpr std::uint16_t ALL_LINKS = (1u << 15) - 1;  // the 15 pairs
inline constexpr int link_bit(int face_a, int face_b) {
    const int lo = face_a < face_b ? face_a : face_b, hi = face_a < face_b ? face_b : face_a;
    return lo * (11 - lo) / 2 + (hi - lo - 1);
}
static_assert([] {
    unsigned seen = 0;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b) seen |= 1u << link_bit(a, b);
    return seen == ALL_LINKS;
}(), "each pair of faces has a bit of its own");
inline constexpr SectionLinks all_open() {
    SectionLinks l{};
    for (auto& s : l) s = ALL_LINKS;
    return l;
}
inline constexpr bool links(std::uint16_t section_links, int face_a, int face_b) {
    return face_a != face_b && (section_links >> link_bit(face_a, face_b) & 1u) != 0;
}

// Growable vertex storage that keeps its memory from one chunk to the next.
class MeshBuffer {
public:
    void clear() {
        vertices_ = indices_ = marked_ = 0;
        runs_.clear();
    }
    std::size_t vertex_count() const { return vertices_; }
    std::size_t index_count() const { return indices_; }
    // Makes room for `vertices` more vertices and `indices` more indices.
    void reserve_more(std::size_t vertices, std::size_t indices);
    MeshView view() const;

    // Raw write access at the current end; `commit` then counts what was written.
    float* v_end() { return v_.data() + vertices_ * 3; }
    float* uv_end() { return uv_.data() + vertices_ * 2; }
    float* n_end() { return n_.data() + vertices_ * 3; }
    float* c_end() { return c_.data() + vertices_ * 4; }
    std::uint32_t* tri_end() { return tri_.data() + indices_; }
    void commit(std::size_t vertices, std::size_t indices) {
        vertices_ += vertices;
        indices_ += indices;
    }
    // Tags the triangles written since the last call with `section`.
    void mark_section(std::uint8_t section);

private:
    std::vector<float> v_, uv_, n_, c_;
    std::vector<std::uint32_t> tri_;
    std::vector<MeshView::SectionRun> runs_;
    std::size_t vertices_ = 0, indices_ = 0, marked_ = 0;
};

// Per-thread scratch: the padded grid with its light and the output buffers. Make one per
// meshing thread and reuse it; nothing is allocated per chunk once the buffers have grown. The
// opaque set is kept in two parts: the cube faces of its blocks (`opaque`) and the faces of its
// box-model blocks (`boxes`).
struct Workspace {
    light::Grid grid;
    MeshBuffer opaque;
    MeshBuffer boxes;
    MeshBuffer transparent;
};

// Views into the workspace; nothing for a part without vertices. The opaque set is `opaque`
// followed by `boxes`.
struct MeshViews {
    std::optional<MeshView> opaque;
    std::optional<MeshView> boxes;
    std::optional<MeshView> transparent;
};

// The two sets: blocks not marked transparent (cube faces first, then box-model faces), and
// transparent blocks with every cross-model block.
struct Meshes {
    std::optional<MeshData> opaque;
    std::optional<MeshData> transparent;
};

// The same faces grouped by how they are drawn. `solid`: the cube faces of the opaque set,
// whose tiles have no cut-out texel and whose backs face into a block, so they are drawn from
// the front only and without the alpha cut. `cutout`: the box-model faces of the opaque set,
// then the transparent set, drawn from both sides with the cut.
//
// In both, the triangles come grouped by the section of their block, lowest first, each group in
// the order built, with one part per section (platform::MeshData::part_ends): a drawer can leave
// out the sections that cannot be seen.
struct DrawMeshes {
    std::optional<platform::MeshData> solid;
    std::optional<platform::MeshData> cutout;
    SectionLinks links = all_open();
};

// Meshes a chunk into the workspace. `blocks` is the chunk's CHUNK_VOLUME ids, each non-empty
// neighbour likewise; `biome` (16 x 16 ids, [x * 16 + z]) enables tinting, nullptr leaves
// everything untinted. Throws std::invalid_argument for arrays of the wrong size.
MeshViews build_into(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors,
                     const BiomeArray* biome);

// The same, copied out into records the caller owns (for handing to another thread).
Meshes build(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors,
             const BiomeArray* biome);

// The same faces as build, grouped for drawing and copied out in the engine layer's form.
DrawMeshes build_for_drawing(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors,
                             const BiomeArray* biome);

// The padded 18 x 130 x 18 array (light::pad_index layout) that a build sees.
std::vector<std::uint8_t> padded(std::span<const std::uint8_t> blocks, const Neighbors& neighbors);

// One flat white square on the block's top tile, centred on the origin, normal (0, 0, -1).
// Throws std::invalid_argument for an id with no tiles (air, unregistered ids).
MeshData quad_mesh_data(int block_id);

// The same arrays in the engine layer's mesh form (moved, not copied).
platform::MeshData to_platform(MeshData&& m);

}  // namespace tv::mesher
