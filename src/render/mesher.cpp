/*
 * Turns one chunk's block ids into vertex data. The chunk and the facing layers of its four side
 * neighbours are copied into a light::Grid, which is then classified and flooded with light. Every
 * exposed cell is emitted into one of three MeshBuffers (opaque cubes, boxes, transparent) as
 * culled cube faces, crossed plant quads or a box, using compile-time tables for looks, corner
 * geometry and colours. In chunk meshes the normal slots carry light instead of a direction: x
 * sky, y block, z 0. build_into is the core; build and build_for_drawing join its views into owned
 * meshes, and the latter also sorts triangles by section and reads the same grid for section
 * links.
 */
#include "render/mesher.hpp"

#include "blocks/block_registry.hpp"
#include "render/atlas.hpp"
#include "world/biome.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

namespace tv::mesher {
namespace {

using light::grid::STEP_X;
using light::grid::STEP_Y;
using light::grid::STEP_Z;

// ---- per-id look, resolved once at compile time ------------------------------------------

enum TintRule : std::uint8_t { TINT_NONE, TINT_ALL_FACES, TINT_TOP_FACE };

// What the mesher needs per block id: atlas rectangles filled in the order top, bottom, side and
// read back by each face's FaceTile, the MODEL value, whether the id goes to the transparent
// buffer, and which faces take the biome tint.
struct Look {
    std::array<atlas::UvRect, 3> rect;  // by FaceTile
    std::uint8_t model;
    bool transparent;
    TintRule tint;
};

// A null tile name yields -1, which make_looks turns into an all-zero rectangle instead of a
// lookup.
constexpr int tile_of(const char* name) { return name == nullptr ? -1 : atlas::world_tile(name); }

constexpr bool is_leaf(int id) {
    for (int l : LEAF_BLOCKS)
        if (l == id) return true;
    return false;
}

constexpr std::array<Look, 256> make_looks() {
    std::array<Look, 256> t{};
    for (int id = 0; id < 256; ++id) {
        const int tiles[3] = {tile_of(TILE_TOP[id]), tile_of(TILE_BOTTOM[id]), tile_of(TILE_SIDE[id])};
        for (int k = 0; k < 3; ++k) t[id].rect[k] = tiles[k] < 0 ? atlas::UvRect{0, 0, 0, 0} : atlas::tile_uv_rect(tiles[k]);
        t[id].model = static_cast<std::uint8_t>(MODEL[id]);
        t[id].transparent = IS_TRANSPARENT[id];
        // Leaves take the biome tint on all faces and grass only on face 0; every other id takes
        // none.
        t[id].tint = is_leaf(id) ? TINT_ALL_FACES : (id == GRASS ? TINT_TOP_FACE : TINT_NONE);
    }
    return t;
}

constexpr bool every_block_tile_resolves() {
    for (const Block& b : blocks::REGISTRY)
        if (tile_of(b.top) < 0 || tile_of(b.bottom) < 0 || tile_of(b.side) < 0) return false;
    return true;
}
// This fails the build if a registered block names a tile the atlas does not resolve. A null name
// fails as well, so a registered block never gets the zero fallback rectangle.
static_assert(every_block_tile_resolves(), "a block names a tile the terrain atlas lacks");

constexpr std::array<Look, 256> LOOKS = make_looks();

// ---- face geometry in grid steps ---------------------------------------------------------

constexpr int step_of(const std::array<int, 3>& d) { return d[0] * STEP_X + d[1] * STEP_Y + d[2] * STEP_Z; }

// One corner of one face: its offset within the cell, which end of the tile's u and v ranges it
// takes, and the grid steps used for occlusion and smooth light.
struct CornerGeom {
    float ox, oy, oz;
    bool high_u, high_v;
    int e1, e2, c;  // grid steps from the cell across the face to the two edge cells and the corner cell
};

constexpr std::array<std::array<CornerGeom, 4>, 6> make_corners() {
    std::array<std::array<CornerGeom, 4>, 6> t{};
    for (int f = 0; f < 6; ++f) {
        const Face& face = FACES[f];
        for (int k = 0; k < 4; ++k) {
            const FaceCorner& fc = face.corners[k];
            // A corner at the high end of u leans toward +t, and one at the low end toward -t; v
            // does the same with b. So a corner with uu == 1 and vv != 1 gets e1 = +step(t) and e2
            // = -step(b), and the diagonal cell is their sum.
            const int st = fc.uu == 1 ? 1 : -1;
            const int sb = fc.vv == 1 ? 1 : -1;
            const int e1 = st * step_of(face.t);
            const int e2 = sb * step_of(face.b);
            t[f][k] = CornerGeom{static_cast<float>(fc.offset[0]), static_cast<float>(fc.offset[1]),
                                 static_cast<float>(fc.offset[2]), fc.uu == 1, fc.vv == 1, e1, e2, e1 + e2};
        }
    }
    return t;
}
constexpr std::array<std::array<CornerGeom, 4>, 6> CORNERS = make_corners();

// The grid step from a cell to the neighbour behind face f, so cell + NB_STEPS[f] is the cell that
// face looks into.
constexpr std::array<int, 6> make_nb_steps() {
    std::array<int, 6> t{};
    for (int f = 0; f < 6; ++f) t[f] = step_of(FACES[f].nb);
    return t;
}
constexpr std::array<int, 6> NB_STEPS = make_nb_steps();

// ---- colours: shade x corner brightness x tint, worked out in double once -------------------

constexpr int NO_TINT = biome::COUNT;  // row of the colour table for untinted faces
using Rgb = std::array<float, 3>;
using ColourTable = std::array<std::array<std::array<Rgb, 4>, 6>, biome::COUNT + 1>;

// The table is indexed [tint row][face][occlusion level]. Each entry is the face shade times
// AO_BRIGHT of the level times the tint's channel; the extra last row is untinted (factor 1).
constexpr ColourTable make_colours() {
    ColourTable t{};
    for (int tint = 0; tint <= biome::COUNT; ++tint) {
        const biome::Tint k = tint == NO_TINT ? biome::Tint{1.0, 1.0, 1.0} : biome::TINT[tint];
        for (int f = 0; f < 6; ++f)
            for (int level = 0; level < 4; ++level) {
                const double s = FACES[f].shade * AO_BRIGHT[level];
                t[tint][f][level] = {static_cast<float>(s * k.r), static_cast<float>(s * k.g), static_cast<float>(s * k.b)};
            }
    }
    return t;
}
constexpr ColourTable COLOURS = make_colours();

// A biome id outside the tint table falls back to the untinted row.
constexpr int tint_row(std::uint8_t biome_id) { return biome_id < biome::COUNT ? biome_id : NO_TINT; }

// Light of one cell and the mean of four cells, as fractions of the full level.
constexpr std::array<float, 16> make_single_light() {
    std::array<float, 16> t{};
    for (int l = 0; l < 16; ++l) t[l] = static_cast<float>(l) / 15.0f;
    return t;
}
// A corner's light is the sum of four levels, at most 60, so entry s is their mean as a fraction:
// levels 15, 15, 12 and 0 sum to 42 and give 0.7.
constexpr std::array<float, 61> make_mean_light() {
    std::array<float, 61> t{};
    for (int s = 0; s <= 60; ++s) t[s] = static_cast<float>(s) / 60.0f;
    return t;
}
constexpr std::array<float, 16> SINGLE_LIGHT = make_single_light();
constexpr std::array<float, 61> MEAN_LIGHT = make_mean_light();

// ---- emitters --------------------------------------------------------------------------

// The two triangles of the quad whose four corners were just written (0-1-2, 0-2-3).
inline void commit_quad(MeshBuffer& out) {
    // vertex_count() does not yet include the four corners just written, so base is the index of
    // the quad's first vertex; commit then counts them. The caller must already have reserved room
    // for 4 vertices and 6 indices.
    const auto base = static_cast<std::uint32_t>(out.vertex_count());
    std::uint32_t* t = out.tri_end();
    t[0] = base;
    t[1] = base + 1;
    t[2] = base + 2;
    t[3] = base;
    t[4] = base + 2;
    t[5] = base + 3;
    out.commit(4, 6);
}

// Writes one cube face. across is the grid cell the face looks into, and the occlusion and light
// samples come from it and from the cells around it in the face plane, as CORNERS gives them.
// Nothing is reserved here; mesh_cells reserves room for all six faces of the cell beforehand.
void emit_cube_face(MeshBuffer& out, const light::Grid& g, int f, int across, float x, float y, float z,
                    const atlas::UvRect& r, const std::array<Rgb, 4>& colour) {
    const std::uint8_t* flags = g.flags.data();
    const std::uint8_t* sky = g.sky.data();
    const std::uint8_t* blk = g.block.data();
    float* v = out.v_end();
    float* uv = out.uv_end();
    float* n = out.n_end();
    float* c = out.c_end();
    for (int k = 0; k < 4; ++k) {
        const CornerGeom& cg = CORNERS[f][k];
        const int e1 = across + cg.e1;
        const int e2 = across + cg.e2;
        const int cc = across + cg.c;
        // Bit 1 of the flags is CELL_SOLID.
        const int s1 = (flags[e1] >> 1) & 1;
        const int s2 = (flags[e2] >> 1) & 1;
        const int sc = (flags[cc] >> 1) & 1;
        // Two solid edge cells close the corner fully (level 0) whatever the diagonal holds.
        // Otherwise each solid cell takes one step off 3: s1 = 1, s2 = 0, sc = 1 gives 1, and no
        // solid neighbour gives 3, the brightest.
        const int level = (s1 & s2) ? 0 : 3 - s1 - s2 - sc;
        v[0] = x + cg.ox;
        v[1] = y + cg.oy;
        v[2] = z + cg.oz;
        uv[0] = cg.high_u ? r.u1 : r.u0;
        uv[1] = cg.high_v ? r.v1 : r.v0;
        // Smooth light is the mean over the open cell across the face, its two edge cells and the
        // corner cell. Cells that stop the light hold 0 and so darken the corner.
        n[0] = MEAN_LIGHT[sky[across] + sky[e1] + sky[e2] + sky[cc]];
        n[1] = MEAN_LIGHT[blk[across] + blk[e1] + blk[e2] + blk[cc]];
        n[2] = 0.0f;
        const Rgb& rgb = colour[level];
        c[0] = rgb[0];
        c[1] = rgb[1];
        c[2] = rgb[2];
        c[3] = 1.0f;
        v += 3;
        uv += 2;
        n += 3;
        c += 4;
    }
    commit_quad(out);
}

// A plant drawn as crossed quads: lit flat by its own cell's levels, white, with no occlusion. The
// reservation covers two quads of 4 vertices and 12 indices each.
void emit_cross(MeshBuffer& out, const light::Grid& g, int cell, float x, float y, float z, const atlas::UvRect& r) {
    const float sky = SINGLE_LIGHT[g.sky[cell]];
    const float blk = SINGLE_LIGHT[g.block[cell]];
    static constexpr int UU[4] = {0, 1, 1, 0};
    static constexpr int VV[4] = {0, 0, 1, 1};
    out.reserve_more(8, 24);
    for (const auto& quad : CROSS_QUADS) {
        float* v = out.v_end();
        float* uv = out.uv_end();
        float* n = out.n_end();
        float* c = out.c_end();
        for (int k = 0; k < 4; ++k) {
            v[3 * k] = static_cast<float>(x + quad[k][0]);
            v[3 * k + 1] = static_cast<float>(y + quad[k][1]);
            v[3 * k + 2] = static_cast<float>(z + quad[k][2]);
            uv[2 * k] = UU[k] ? r.u1 : r.u0;
            uv[2 * k + 1] = VV[k] ? r.v1 : r.v0;
            n[3 * k] = sky;
            n[3 * k + 1] = blk;
            n[3 * k + 2] = 0.0f;
            for (int ch = 0; ch < 4; ++ch) c[4 * k + ch] = 1.0f;
        }
        const auto base = static_cast<std::uint32_t>(out.vertex_count());
        // Each quad is indexed twice over the same four vertices, once in each winding, so it
        // shows from both sides even when back faces are culled.
        static constexpr std::uint32_t TRIS[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        std::uint32_t* t = out.tri_end();
        for (int i = 0; i < 12; ++i) t[i] = base + TRIS[i];
        out.commit(4, 12);
    }
}

// A block with a custom box gets all six faces of the box, never culled. Each face is coloured
// only by its shade, with no occlusion or tint, and lit flat by the cell. An id without a box
// emits nothing.
void emit_box(MeshBuffer& out, const light::Grid& g, int cell, int id, int x, int y, int z, const Look& look) {
    const blocks::Box* box = blocks::box_of(id);
    if (box == nullptr) return;
    const float sky = SINGLE_LIGHT[g.sky[cell]];
    const float blk = SINGLE_LIGHT[g.block[cell]];
    const double lo[3] = {x + box->x0, y + box->y0, z + box->z0};
    const double size[3] = {box->x1 - box->x0, box->y1 - box->y0, box->z1 - box->z0};
    out.reserve_more(24, 36);
    for (const Face& face : FACES) {
        const atlas::UvRect& r = look.rect[static_cast<int>(face.which)];
        const auto shade = static_cast<float>(face.shade);
        float* v = out.v_end();
        float* uv = out.uv_end();
        float* n = out.n_end();
        float* c = out.c_end();
        for (int k = 0; k < 4; ++k) {
            const FaceCorner& fc = face.corners[k];
            // Corner offsets are scaled to the box's extent, so an offset of 1 on x lands at x +
            // x1.
            for (int a = 0; a < 3; ++a) v[3 * k + a] = static_cast<float>(lo[a] + fc.offset[a] * size[a]);
            uv[2 * k] = fc.uu ? r.u1 : r.u0;
            uv[2 * k + 1] = fc.vv ? r.v1 : r.v0;
            n[3 * k] = sky;
            n[3 * k + 1] = blk;
            n[3 * k + 2] = 0.0f;
            c[4 * k] = shade;
            c[4 * k + 1] = shade;
            c[4 * k + 2] = shade;
            c[4 * k + 3] = 1.0f;
        }
        commit_quad(out);
    }
}

// ---- the padded grid ---------------------------------------------------------------------

void check_size(std::span<const std::uint8_t> a, const char* what) {
    if (a.size() != static_cast<std::size_t>(CHUNK_VOLUME))
        throw std::invalid_argument(std::string("mesher: ") + what + " must hold 16 x 128 x 16 block ids");
}

// The chunk must be full size. A neighbour may be empty (absent), and its facing layer then
// becomes air; a neighbour that is given must be full size too. Neighbours come in the order west,
// east, north, south.
void check_inputs(std::span<const std::uint8_t> blocks, const Neighbors& neighbors) {
    check_size(blocks, "chunk blocks");
    static constexpr const char* NAMES[4] = {"west neighbour", "east neighbour", "north neighbour", "south neighbour"};
    for (int i = 0; i < 4; ++i)
        if (!neighbors[i].empty()) check_size(neighbors[i], NAMES[i]);
}

bool all_air(std::span<const std::uint8_t> blocks) {
    std::uint8_t any = 0;
    // Air is id 0, so the OR of all ids is zero only when every id is air.
    for (std::uint8_t id : blocks) any |= id;
    return any == 0;
}

// Writes every padded cell of the grid: the chunk, the four facing layers (air where a
// neighbour is missing), and air in the top and bottom planes and the corner columns.
void fill_grid(light::Grid& g, std::span<const std::uint8_t> blocks, const Neighbors& nb) {
    using light::PAD_X;
    using light::PAD_Y;
    // An empty neighbour span becomes a null pointer, which is read below as all air.
    const std::uint8_t* west = nb[0].empty() ? nullptr : nb[0].data();
    const std::uint8_t* east = nb[1].empty() ? nullptr : nb[1].data();
    const std::uint8_t* north = nb[2].empty() ? nullptr : nb[2].data();
    const std::uint8_t* south = nb[3].empty() ? nullptr : nb[3].data();
    const std::uint8_t* own = blocks.data();
    for (int px = 0; px < PAD_X; ++px) {
        for (int py = 0; py < PAD_Y; ++py) {
            std::uint8_t* row = &g.ids[light::grid::index(px, py, 0)];
            // The padded planes below y = 0 and above the top row are always air.
            if (py == 0 || py == PAD_Y - 1) {
                std::memset(row, 0, light::PAD_Z);
                continue;
            }
            const int y = py - 1;
            // The corner columns at pz 0 and 17 stay air on the edge rows. Inner rows overwrite
            // them below when a north or south neighbour exists.
            row[0] = 0;
            row[17] = 0;
            if (px == 0 || px == PAD_X - 1) {
                // The west neighbour's x = 15 layer faces this chunk's x = 0, and the east
                // neighbour's x = 0 layer faces x = 15. z runs contiguously in block_index, so a
                // whole z row is copied at once.
                const std::uint8_t* side = px == 0 ? west : east;
                if (side != nullptr)
                    std::memcpy(row + 1, side + block_index(px == 0 ? 15 : 0, y, 0), CHUNK_SIZE);
                else
                    std::memset(row + 1, 0, CHUNK_SIZE);
            } else {
                const int x = px - 1;
                std::memcpy(row + 1, own + block_index(x, y, 0), CHUNK_SIZE);
                // North supplies its z = 15 cell at pz = 0, and south supplies its z = 0 cell at
                // pz = 17.
                if (north != nullptr) row[0] = north[block_index(x, y, 15)];
                if (south != nullptr) row[17] = south[block_index(x, y, 0)];
            }
        }
    }
}

// Emits every exposed rendered cell of the chunk, row by row: x outer, y inner, z as bits. After
// each row all three buffers are marked with the row's section, so their triangle runs interleave
// sections; x = 0 climbs through the sections, then x = 1 starts again at section 0.
// group_by_section untangles them.
void mesh_cells(Workspace& ws, const BiomeArray* biome) {
    using light::PAD_Y;
    const light::Grid& g = ws.grid;
    const std::uint32_t* opaque_rows = g.opaque_rows.data();
    const std::uint32_t* rendered_rows = g.rendered_rows.data();
    constexpr std::uint32_t CHUNK_BITS = 0x1FFFEu;  // pz 1..16
    for (int x = 0; x < CHUNK_SIZE; ++x) {
        const int px = x + 1;
        for (int y = 0; y < WORLD_HEIGHT; ++y) {
            const int py = y + 1;
            const int row = px * PAD_Y + py;
            const std::uint32_t mid = opaque_rows[row];
            // A cell is closed when all six of its neighbours are opaque. They are found in rows
            // px - 1 and px + 1 (row -/+ PAD_Y), in rows py - 1 and py + 1 (row -/+ 1), and within
            // the row at bit pz - 1 (mid << 1) and pz + 1 (mid >> 1). Closed cells are skipped
            // whatever their model.
            const std::uint32_t closed = opaque_rows[row - PAD_Y] & opaque_rows[row + PAD_Y] & opaque_rows[row - 1] &
                                         opaque_rows[row + 1] & (mid << 1) & (mid >> 1);
            // CHUNK_BITS leaves out bits 0 and 17, the north and south padding, which are never
            // meshed here.
            std::uint32_t exposed = rendered_rows[row] & ~closed & CHUNK_BITS;
            while (exposed != 0) {
                // The lowest bit is taken first, so cells in a row are emitted in rising z.
                const int pz = __builtin_ctz(exposed);
                exposed &= exposed - 1;
                const int z = pz - 1;
                const int cell = light::grid::index(px, py, pz);
                const std::uint8_t id = g.ids[cell];
                const Look& look = LOOKS[id];
                if (look.model == MODEL_CROSS) {
                    emit_cross(ws.transparent, g, cell, static_cast<float>(x), static_cast<float>(y),
                               static_cast<float>(z), look.rect[0]);
                    continue;
                }
                if (look.model == MODEL_BOX) {
                    emit_box(look.transparent ? ws.transparent : ws.boxes, g, cell, id, x, y, z, look);
                    continue;
                }
                MeshBuffer& out = look.transparent ? ws.transparent : ws.opaque;
                // Each cell gets one tint row, from the biome column at (x, z). Without a biome
                // array, or for an id that takes no tint, the untinted row is used.
                const int tint = (biome != nullptr && look.tint != TINT_NONE) ? tint_row((*biome)[x * CHUNK_SIZE + z]) : NO_TINT;
                // Room for all six faces, the most a cube cell can emit.
                out.reserve_more(24, 36);
                for (int f = 0; f < 6; ++f) {
                    const int across = cell + NB_STEPS[f];
                    // A face is dropped when the cell across it is opaque or holds the same id, so
                    // adjacent blocks of one transparent kind show no inner faces.
                    if ((g.flags[across] & light::CELL_OPAQUE) != 0 || g.ids[across] == id) continue;
                    // Leaves tint every face, and TINT_TOP_FACE ids tint only face 0. For
                    // TINT_NONE, tint is already NO_TINT.
                    const int face_tint = (look.tint == TINT_ALL_FACES || f == 0) ? tint : NO_TINT;
                    emit_cube_face(out, g, f, across, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                   look.rect[static_cast<int>(FACES[f].which)], COLOURS[face_tint][f]);
                }
            }
            // Every row is marked, even one that emitted nothing; mark_section ignores a mark that
            // adds no triangles.
            const auto section = static_cast<std::uint8_t>(y / SECTION_HEIGHT);
            ws.opaque.mark_section(section);
            ws.boxes.mark_section(section);
            ws.transparent.mark_section(section);
        }
    }
}

// The links of every section (see SectionLinks) from the grid's opaque cells: each region of
// open cells, found by a flood from cell to cell across faces, joins every pair of the section's
// faces it touches.
SectionLinks section_links(const light::Grid& g) {
    constexpr int N = CHUNK_SIZE * SECTION_HEIGHT * CHUNK_SIZE;
    SectionLinks out{};
    // seen starts out holding the closed cells, so floods run only through open cells and each
    // open cell joins exactly one region.
    std::array<std::uint8_t, N> seen{};
    // A cell is marked seen before it is pushed, so it is pushed at most once and N slots suffice.
    std::array<std::uint16_t, N> stack{};
    // Cell c of a section: x = c / 256, y = c / 16 % 16, z = c % 16.
    auto faces_of = [](int x, int y, int z) {
        unsigned f = 0;
        if (x == 0) f |= 1u << 0;
        if (x == CHUNK_SIZE - 1) f |= 1u << 1;
        if (y == 0) f |= 1u << 2;
        if (y == SECTION_HEIGHT - 1) f |= 1u << 3;
        if (z == 0) f |= 1u << 4;
        if (z == CHUNK_SIZE - 1) f |= 1u << 5;
        return f;
    };
    for (int s = 0; s < SECTIONS; ++s) {
        int open = 0;
        for (int c = 0; c < N; ++c) {
            const int x = c / (SECTION_HEIGHT * CHUNK_SIZE), y = c / CHUNK_SIZE % SECTION_HEIGHT, z = c % CHUNK_SIZE;
            const bool closed = (g.flags[light::grid::index(x + 1, s * SECTION_HEIGHT + y + 1, z + 1)] & light::CELL_OPAQUE) != 0;
            seen[static_cast<std::size_t>(c)] = closed ? 1 : 0;
            open += closed ? 0 : 1;
        }
        // A section with no opaque cell links every pair of faces without a flood.
        if (open == N) {
            out[static_cast<std::size_t>(s)] = ALL_LINKS;
            continue;
        }
        unsigned joined = 0;
        for (int start = 0; start < N; ++start) {
            if (seen[static_cast<std::size_t>(start)]) continue;
            unsigned touched = 0;
            int top = 0;
            stack[static_cast<std::size_t>(top++)] = static_cast<std::uint16_t>(start);
            seen[static_cast<std::size_t>(start)] = 1;
            while (top > 0) {
                const int c = stack[static_cast<std::size_t>(--top)];
                const int x = c / (SECTION_HEIGHT * CHUNK_SIZE), y = c / CHUNK_SIZE % SECTION_HEIGHT, z = c % CHUNK_SIZE;
                touched |= faces_of(x, y, z);
                auto visit = [&](int nc) {
                    if (seen[static_cast<std::size_t>(nc)]) return;
                    seen[static_cast<std::size_t>(nc)] = 1;
                    stack[static_cast<std::size_t>(top++)] = static_cast<std::uint16_t>(nc);
                };
                if (x > 0) visit(c - SECTION_HEIGHT * CHUNK_SIZE);
                if (x < CHUNK_SIZE - 1) visit(c + SECTION_HEIGHT * CHUNK_SIZE);
                if (y > 0) visit(c - CHUNK_SIZE);
                if (y < SECTION_HEIGHT - 1) visit(c + CHUNK_SIZE);
                if (z > 0) visit(c - 1);
                if (z < CHUNK_SIZE - 1) visit(c + 1);
            }
            // A region that touches faces a and b links them. A region touching only one face adds
            // nothing, and a fully closed section keeps 0 links.
            for (int a = 0; a < 6; ++a)
                for (int b = a + 1; b < 6; ++b)
                    if ((touched >> a & 1u) && (touched >> b & 1u)) joined |= 1u << link_bit(a, b);
        }
        out[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(joined);
    }
    return out;
}

}  // namespace

// ---- buffers and views -----------------------------------------------------------------------

void MeshBuffer::reserve_more(std::size_t vertices, std::size_t indices) {
    // Capacity grows by resizing rather than reserving, because the emitters write past the
    // committed counts through raw end pointers. Vertex capacity starts at 4096 and doubles until
    // the request fits: 4090 used plus 24 wanted gives 8192. The four vertex arrays grow together
    // so they stay parallel, and indices start at 6144 in the same way.
    const std::size_t vcap = v_.size() / 3;
    if (vertices_ + vertices > vcap) {
        std::size_t cap = vcap < 4096 ? 4096 : vcap * 2;
        while (cap < vertices_ + vertices) cap *= 2;
        v_.resize(cap * 3);
        uv_.resize(cap * 2);
        n_.resize(cap * 3);
        c_.resize(cap * 4);
    }
    if (indices_ + indices > tri_.size()) {
        std::size_t cap = tri_.size() < 6144 ? 6144 : tri_.size() * 2;
        while (cap < indices_ + indices) cap *= 2;
        tri_.resize(cap);
    }
}

// Closes the triangles added since the last mark as a run of the given section, merging them into
// the previous run when it has the same section. A run stores only its end triangle and starts
// where the run before it ended.
void MeshBuffer::mark_section(std::uint8_t section) {
    const std::size_t triangles = indices_ / 3;
    if (triangles == marked_) return;
    if (!runs_.empty() && runs_.back().section == section) runs_.back().end = static_cast<std::uint32_t>(triangles);
    else runs_.push_back({static_cast<std::uint32_t>(triangles), section});
    marked_ = triangles;
}

// These are spans over the committed prefixes of the buffer's own storage. A later clear or growth
// in another build can move or overwrite what they show.
MeshView MeshBuffer::view() const {
    return MeshView{{v_.data(), vertices_ * 3},
                    {tri_.data(), indices_},
                    {uv_.data(), vertices_ * 2},
                    {n_.data(), vertices_ * 3},
                    {c_.data(), vertices_ * 4},
                    {runs_.data(), runs_.size()}};
}

// Copies each span into owned vectors; the section runs are not carried over.
MeshData MeshView::to_data() const {
    return MeshData{{v.begin(), v.end()}, {tri.begin(), tri.end()}, {uv.begin(), uv.end()}, {n.begin(), n.end()},
                    {c.begin(), c.end()}};
}

// ---- entry points ------------------------------------------------------------------------------

MeshViews build_into(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors,
                     const BiomeArray* biome) {
    // Sizes are checked before the workspace is touched. All three buffers are then emptied, so an
    // early return leaves no stale geometry.
    check_inputs(blocks, neighbors);
    ws.opaque.clear();
    ws.boxes.clear();
    ws.transparent.clear();
    // An all-air chunk returns no views and leaves the grid as the previous build left it.
    if (all_air(blocks)) return {};
    fill_grid(ws.grid, blocks, neighbors);
    // No mask is passed here, so opacity comes from the block table.
    light::classify(ws.grid);
    light::flood(ws.grid);
    mesh_cells(ws, biome);
    MeshViews out;
    // A buffer with no vertices gives no view.
    if (ws.opaque.vertex_count() > 0) out.opaque = ws.opaque.view();
    if (ws.boxes.vertex_count() > 0) out.boxes = ws.boxes.view();
    if (ws.transparent.vertex_count() > 0) out.transparent = ws.transparent.view();
    return out;
}

namespace {

// The five columns of either form of mesh data.
using Columns = std::tuple<std::vector<float>&, std::vector<std::uint32_t>&, std::vector<float>&, std::vector<float>&,
                           std::vector<float>&>;
// Both forms are listed in the same order: positions, indices, uvs, normals, colours.
Columns columns(MeshData& m) { return {m.v, m.tri, m.uv, m.n, m.c}; }
Columns columns(platform::MeshData& m) { return {m.positions, m.indices, m.uvs, m.normals, m.colors}; }

// The parts one after the other in one record of the wanted form (MeshData or the engine
// layer's), each part's triangle indices moved past
// the vertices before it; nothing when no part has a vertex.
template <class Out>
std::optional<Out> joined(std::initializer_list<const std::optional<MeshView>*> parts) {
    // Sizes are summed first so that every column reserves only once.
    std::size_t nv = 0, ni = 0;
    for (const auto* p : parts)
        if (*p) nv += (*p)->vertex_count(), ni += (*p)->tri.size();
    if (nv == 0) return std::nullopt;
    Out out;
    auto [v, tri, uv, n, c] = columns(out);
    v.reserve(nv * 3);
    tri.reserve(ni);
    uv.reserve(nv * 2);
    n.reserve(nv * 3);
    c.reserve(nv * 4);
    for (const auto* p : parts) {
        if (!*p) continue;
        const MeshView& m = **p;
        // Each part's indices are shifted by the vertices already joined: after 100 vertices from
        // the first part, the second part's index 0 becomes 100.
        const auto base = static_cast<std::uint32_t>(v.size() / 3);
        v.insert(v.end(), m.v.begin(), m.v.end());
        for (std::uint32_t i : m.tri) tri.push_back(base + i);
        uv.insert(uv.end(), m.uv.begin(), m.uv.end());
        n.insert(n.end(), m.n.begin(), m.n.end());
        c.insert(c.end(), m.c.begin(), m.c.end());
    }
    return out;
}

// Puts the triangles of `m` (the parts joined in this order) into section order, each section's
// in the order built, and gives it one part per section.
void group_by_section(platform::MeshData& m, std::initializer_list<const std::optional<MeshView>*> parts) {
    // A counting sort of triangles by section. start[s + 1] first counts the indices of section s
    // over all runs of all parts. The prefix sum then turns start[s] into the first index of
    // section s, and part_ends into the end of each section.
    std::array<std::uint32_t, SECTIONS + 1> start{};
    for (const auto* p : parts) {
        if (!*p) continue;
        std::uint32_t begin = 0;
        for (const MeshView::SectionRun& r : (*p)->sections) {
            start[r.section + 1u] += 3 * (r.end - begin);
            begin = r.end;
        }
    }
    for (int s = 0; s < SECTIONS; ++s) start[static_cast<std::size_t>(s) + 1] += start[static_cast<std::size_t>(s)];
    m.part_ends.assign(start.begin() + 1, start.end());
    std::vector<std::uint32_t> sorted(m.indices.size());
    std::size_t at = 0;  // in m.indices
    // Example: runs of 6 triangles in section 0, 4 in section 1 and then 2 in section 0 give 24
    // and 12 indices, with part_ends 24 and 36. The runs land at 0..18, 24..36 and 18..24, which
    // keeps build order within each section.
    for (const auto* p : parts) {
        if (!*p) continue;
        // Run ends count triangles within one part's own buffer, so each part starts again from 0.
        // at walks the joined index array, which holds the parts in the same order.
        std::uint32_t begin = 0;
        for (const MeshView::SectionRun& r : (*p)->sections) {
            const std::size_t n = 3 * static_cast<std::size_t>(r.end - begin);
            std::copy_n(m.indices.begin() + static_cast<std::ptrdiff_t>(at), n, sorted.begin() + start[r.section]);
            start[r.section] += static_cast<std::uint32_t>(n);
            at += n;
            begin = r.end;
        }
    }
    // If the runs do not cover every index, the mesh keeps its build order and gets no section
    // parts.
    if (at != m.indices.size()) {  // every row is marked as it is left; never expected
        m.part_ends.clear();
        return;
    }
    m.indices.swap(sorted);
}

}  // namespace

// Owned copies for callers that do not draw by section: opaque cubes and boxes are joined into one
// mesh, and transparent cells get their own.
Meshes build(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors, const BiomeArray* biome) {
    const MeshViews views = build_into(ws, blocks, neighbors, biome);
    Meshes out;
    out.opaque = joined<MeshData>({&views.opaque, &views.boxes});
    if (views.transparent) out.transparent = views.transparent->to_data();
    return out;
}

DrawMeshes build_for_drawing(Workspace& ws, std::span<const std::uint8_t> blocks, const Neighbors& neighbors,
                             const BiomeArray* biome) {
    const MeshViews views = build_into(ws, blocks, neighbors, biome);
    DrawMeshes out;
    // solid holds only opaque cubes, while boxes and transparent cells share the cutout mesh; each
    // is then grouped by section.
    out.solid = joined<platform::MeshData>({&views.opaque});
    out.cutout = joined<platform::MeshData>({&views.boxes, &views.transparent});
    if (out.solid) group_by_section(*out.solid, {&views.opaque});
    if (out.cutout) group_by_section(*out.cutout, {&views.boxes, &views.transparent});
    // section_links reads ws.grid as build_into just left it. For an all-air chunk the grid was
    // never filled, so links keep their default.
    if (!all_air(blocks)) out.links = section_links(ws.grid);
    return out;
}

// Returns the padded ids as fill_grid builds them, repacked into the light::pad_index layout that
// light::compute takes. A fresh Grid is allocated on each call.
std::vector<std::uint8_t> padded(std::span<const std::uint8_t> blocks, const Neighbors& neighbors) {
    check_inputs(blocks, neighbors);
    light::Grid g;
    fill_grid(g, blocks, neighbors);
    std::vector<std::uint8_t> out(light::PAD_VOLUME);
    for (int px = 0; px < light::PAD_X; ++px)
        for (int py = 0; py < light::PAD_Y; ++py)
            std::memcpy(&out[light::pad_index(px, py, 0)], &g.ids[light::grid::index(px, py, 0)], light::PAD_Z);
    return out;
}

// A unit quad centred on the origin in the z = 0 plane, facing -z, white, and textured with the
// block's top tile. Here the normal slots hold a real normal, not light.
MeshData quad_mesh_data(int block_id) {
    if (blocks::get(block_id) == nullptr)
        throw std::invalid_argument("quad_mesh_data: block id " + std::to_string(block_id) + " has no tiles");
    const atlas::UvRect r = LOOKS[block_id].rect[static_cast<int>(FaceTile::top)];
    MeshData m;
    m.v = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    m.tri = {0, 1, 2, 0, 2, 3};
    m.uv = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    for (int k = 0; k < 4; ++k) {
        m.n.insert(m.n.end(), {0.0f, 0.0f, -1.0f});
        m.c.insert(m.c.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }
    return m;
}

// Moves the five columns across, which leaves the vectors of m moved-from.
platform::MeshData to_platform(MeshData&& m) {
    platform::MeshData out;
    out.positions = std::move(m.v);
    out.indices = std::move(m.tri);
    out.uvs = std::move(m.uv);
    out.normals = std::move(m.n);
    out.colors = std::move(m.c);
    return out;
}

}  // namespace tv::mesher
