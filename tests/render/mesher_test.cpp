/*
 * Checks the chunk mesher against hand-built block arrays. A chunk, up to four neighbour chunks
 * and optional biome ids go through a Workspace and come back as MeshData records: parallel lists
 * of positions (v), triangle indices (tri), uv, n and colour (c). For chunk meshes, n carries
 * light, with sky first and block light second. The helpers read single vertices, find a quad by
 * its corner positions and join two records the way the builder does. The tests cover the face
 * table, culling, corner shading, light, biome tint and neighbour borders, then winding, workspace
 * reuse, draw groups, sections and their links, threads and bad input.
 */
#include "blocks/block_registry.hpp"
#include "render/atlas.hpp"
#include "render/mesher.hpp"
#include "world/biome.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace tv {
namespace {

using mesher::FACES;
using mesher::MeshData;
using mesher::Neighbors;

using Vec3 = std::array<float, 3>;
using Rgba = std::array<float, 4>;

struct Cell {
    int x, y, z, id;
};

// The array starts from make_block_array, which the all-air test shows to be empty. Each listed
// cell is then written in turn, so a later cell at the same spot replaces an earlier one.
BlockArray chunk_with(std::initializer_list<Cell> cells) {
    BlockArray b = make_block_array();
    for (const Cell& c : cells) b[block_index(c.x, c.y, c.z)] = static_cast<std::uint8_t>(c.id);
    return b;
}

// A fresh Workspace on each call keeps one test's state out of the next.
// WorkspaceReuseGivesTheSameMeshes checks reuse separately.
mesher::Meshes mesh(const BlockArray& blocks, const Neighbors& n = {}, const BiomeArray* biome = nullptr) {
    mesher::Workspace ws;
    return mesher::build(ws, blocks, n, biome);
}

// The strides are 3 floats per position and per n entry, 4 per colour and 2 per uv. Vertex v
// therefore starts at 3v, 4v or 2v in its list.
Vec3 pos(const MeshData& m, std::size_t v) { return {m.v[3 * v], m.v[3 * v + 1], m.v[3 * v + 2]}; }
Vec3 lit(const MeshData& m, std::size_t v) { return {m.n[3 * v], m.n[3 * v + 1], m.n[3 * v + 2]}; }
Rgba colour(const MeshData& m, std::size_t v) { return {m.c[4 * v], m.c[4 * v + 1], m.c[4 * v + 2], m.c[4 * v + 3]}; }
std::array<float, 2> uv(const MeshData& m, std::size_t v) { return {m.uv[2 * v], m.uv[2 * v + 1]}; }

// Every face the mesher writes is a four-vertex quad, so the vertex count divided by 4 is the face
// count. An absent record counts as no faces.
std::size_t faces(const std::optional<MeshData>& m) { return m ? m->vertex_count() / 4 : 0; }

// The first vertex of the quad whose corners are `corners`, in drawing order.
std::optional<std::size_t> find_quad(const MeshData& m, const std::array<Vec3, 4>& corners) {
    // Only vertices at multiples of 4 are tried as quad starts, and the four corners must match in
    // the given order within 1e-4. A quad with the same corners in another order is not found.
    for (std::size_t q = 0; q + 4 <= m.vertex_count(); q += 4) {
        bool same = true;
        for (std::size_t k = 0; k < 4 && same; ++k)
            for (int a = 0; a < 3; ++a) same = same && std::abs(pos(m, q + k)[a] - corners[k][a]) < 1e-4f;
        if (same) return q;
    }
    return std::nullopt;
}

// Corners of cube face f of cell (x, y, z), in drawing order.
std::array<Vec3, 4> face_corners(int f, int x, int y, int z) {
    // Each corner is the cell position plus that corner's 0/1 offset from the FACES table. For
    // example, a corner offset (1, 1, 0) of cell (8, 64, 8) is (9, 65, 8).
    std::array<Vec3, 4> out{};
    for (int k = 0; k < 4; ++k) {
        const auto& o = FACES[f].corners[k].offset;
        out[k] = {static_cast<float>(x + o[0]), static_cast<float>(y + o[1]), static_cast<float>(z + o[2])};
    }
    return out;
}

// Two records one after the other, the second one's indices moved past the first one's vertices.
MeshData joined(MeshData a, const MeshData& b) {
    // The second record's indices are shifted by the first record's vertex count. If a holds 24
    // vertices, b's index 0 becomes 24 and b's index 5 becomes 29.
    const auto base = static_cast<std::uint32_t>(a.vertex_count());
    a.v.insert(a.v.end(), b.v.begin(), b.v.end());
    for (std::uint32_t i : b.tri) a.tri.push_back(base + i);
    a.uv.insert(a.uv.end(), b.uv.begin(), b.uv.end());
    a.n.insert(a.n.end(), b.n.begin(), b.n.end());
    a.c.insert(a.c.end(), b.c.begin(), b.c.end());
    return a;
}

// The five platform lists are taken positionally into v, tri, uv, n and c, which is the order the
// aggregate initialiser expects.
MeshData of_platform(const platform::MeshData& d) { return {d.positions, d.indices, d.uvs, d.normals, d.colors}; }

// Mesh data must always be well formed: parallel lists, in-range indices, alpha 1.
void expect_well_formed(const MeshData& m) {
    // ASSERT in a void helper only leaves this helper, so the calling test keeps running after a
    // failure here.
    const std::size_t n = m.vertex_count();
    ASSERT_EQ(m.v.size(), 3 * n);
    ASSERT_EQ(m.uv.size(), 2 * n);
    ASSERT_EQ(m.n.size(), 3 * n);
    ASSERT_EQ(m.c.size(), 4 * n);
    ASSERT_EQ(m.tri.size() % 3, 0u);
    for (std::uint32_t i : m.tri) ASSERT_LT(i, n);
    for (std::size_t v = 0; v < n; ++v) ASSERT_EQ(m.c[4 * v + 3], 1.0f);
}

// The face's own axis is the first axis where nb is non-zero. Every corner must sit at 1 on that
// axis for a positive normal and at 0 for a negative one. Corner 0 is the origin of the face, and
// each other corner equals c0 + uu·t + vv·b, which is why t and b must be zero along the face's
// own axis.
TEST(Mesher, FacesTableIsSelfConsistent) {
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const mesher::Face& face = FACES[f];
        const auto& c0 = face.corners[0].offset;
        int axis = 0;
        while (face.nb[axis] == 0) ++axis;
        for (const mesher::FaceCorner& c : face.corners) {
            // Every corner lies on the face's plane and grows along t with uu and along b with vv.
            EXPECT_EQ(c.offset[axis], face.nb[axis] > 0 ? 1 : 0);
            for (int a = 0; a < 3; ++a) EXPECT_EQ(c.offset[a], c0[a] + c.uu * face.t[a] + c.vv * face.b[a]);
        }
        EXPECT_EQ(face.t[axis], 0);
        EXPECT_EQ(face.b[axis], 0);
        EXPECT_EQ(face.corners[0].uu, 0);
        EXPECT_EQ(face.corners[0].vv, 0);
    }
}

// An empty chunk must give no record at all, not an empty one. This holds whether its neighbours
// are missing or entirely stone.
TEST(Mesher, AllAirChunkYieldsNothing) {
    BlockArray stone = make_block_array();
    std::fill(stone.begin(), stone.end(), STONE);
    for (const Neighbors& n : {Neighbors{}, Neighbors{stone, stone, stone, stone}}) {
        const mesher::Meshes m = mesh(make_block_array(), n);
        EXPECT_FALSE(m.opaque.has_value());
        EXPECT_FALSE(m.transparent.has_value());
    }
}

// The four spots include the chunk's floor, ceiling and two corners. Each gives six faces, so 24
// vertices and 36 indices. Face f owns vertices 4f to 4f+3 and two triangles (0, 1, 2) and (0, 2,
// 3) relative to 4f. Its colour is the face's shade, and a corner with uu or vv set takes u1 or v1
// of the stone tile.
TEST(Mesher, LoneStoneBlock) {
    const atlas::UvRect r = atlas::tile_uv_rect(atlas::world_tile("stone"));
    // Anywhere in the chunk, including its floor, ceiling and corners, a lone block shows all
    // six faces when no neighbour is loaded.
    for (const auto& at : {std::array{8, 64, 8}, {0, 0, 0}, {15, 127, 15}, {0, 30, 15}}) {
        SCOPED_TRACE(::testing::Message() << at[0] << " " << at[1] << " " << at[2]);
        const mesher::Meshes m = mesh(chunk_with({{at[0], at[1], at[2], STONE}}));
        ASSERT_TRUE(m.opaque.has_value());
        EXPECT_FALSE(m.transparent.has_value());
        const MeshData& o = *m.opaque;
        expect_well_formed(o);
        ASSERT_EQ(o.vertex_count(), 24u);
        ASSERT_EQ(o.tri.size(), 36u);
        for (int f = 0; f < 6; ++f) {
            SCOPED_TRACE(f);
            const auto corners = face_corners(f, at[0], at[1], at[2]);
            const auto base = static_cast<std::uint32_t>(4 * f);
            const std::vector<std::uint32_t> tri(o.tri.begin() + 6 * f, o.tri.begin() + 6 * f + 6);
            EXPECT_EQ(tri, (std::vector<std::uint32_t>{base, base + 1, base + 2, base, base + 2, base + 3}));
            for (int k = 0; k < 4; ++k) {
                const std::size_t v = base + k;
                const auto& fc = FACES[f].corners[k];
                const auto s = static_cast<float>(FACES[f].shade);
                EXPECT_EQ(pos(o, v), corners[k]);
                EXPECT_EQ(colour(o, v), (Rgba{s, s, s, 1.0f}));
                EXPECT_EQ(uv(o, v), (std::array{fc.uu ? r.u1 : r.u0, fc.vv ? r.v1 : r.v0}));
                EXPECT_EQ(lit(o, v)[1], 0.0f);
            }
        }
    }
    // Light: full sky above and beside; below, the cell under the block is one step from the sky.
    const MeshData o = *mesh(chunk_with({{8, 64, 8, STONE}})).opaque;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lit(o, k), (Vec3{1.0f, 0.0f, 0.0f}));
        // Each corner averages four cells on the 0–15 scale over 60. Below the block, the cell
        // under it is at 14 and the three others are at 15, so (14 + 15 + 15 + 15) / 60 = 59/60.
        EXPECT_FLOAT_EQ(lit(o, 4 + k)[0], 59.0f / 60.0f);
        EXPECT_EQ(lit(o, 8 + k)[0], 1.0f);
    }
}

// Brightness steps 1, 0.82, 0.65 and 0.45 as more of E1, E2 and C are solid. When both edges are
// solid, the corner cell makes no difference to brightness. Sky is the four-cell average, so each
// opaque cell takes 15/60: one gives 0.75, two give 0.5 and three give 0.25. Glass, leaves and
// slab darken the corner as solids yet let full sky through, while water, the torch and an open
// door do neither.
TEST(Mesher, CornerOcclusionAndLight) {
    // Top face of a stone block at (8, 64, 8); its corner at (8, 65, 8) looks at the edge cells
    // E1 = (7, 65, 8) and E2 = (8, 65, 7) and the corner cell C = (7, 65, 7).
    const struct {
        const char* name;
        int e1, e2, c;
        float brightness, sky;
    } cases[] = {
        {"open", AIR, AIR, AIR, 1.0f, 1.0f},
        {"corner only", AIR, AIR, STONE, 0.82f, 0.75f},
        {"one edge", STONE, AIR, AIR, 0.82f, 0.75f},
        {"other edge", AIR, STONE, AIR, 0.82f, 0.75f},
        {"edge and corner", STONE, AIR, STONE, 0.65f, 0.5f},
        {"both edges", STONE, STONE, AIR, 0.45f, 0.5f},
        {"both edges and corner", STONE, STONE, STONE, 0.45f, 0.25f},
        {"solid but clear blocks", GLASS, LEAVES_OAK, SLAB_STONE, 0.45f, 1.0f},
        {"clear, not solid", WATER, TORCH, DOOR_OPEN, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData o = *mesh(chunk_with({{8, 64, 8, STONE}, {7, 65, 8, c.e1}, {8, 65, 7, c.e2}, {7, 65, 7, c.c}})).opaque;
        // Vertex 0 of this quad is the corner at (8, 65, 8). Vertex 2 is the opposite corner at
        // (9, 65, 9), which no case touches.
        const std::optional<std::size_t> top = find_quad(o, face_corners(0, 8, 64, 8));
        ASSERT_TRUE(top.has_value());
        EXPECT_EQ(colour(o, *top), (Rgba{c.brightness, c.brightness, c.brightness, 1.0f}));
        EXPECT_FLOAT_EQ(lit(o, *top)[0], c.sky);
        // The opposite corner (9, 65, 9) sees nothing.
        EXPECT_EQ(colour(o, *top + 2), (Rgba{1.0f, 1.0f, 1.0f, 1.0f}));
    }
}

// A face is dropped only against an opaque block or against the same id. Two stones give 12 − 2 =
// 10 faces, and two glass give 10 as well. Glass next to water, or oak leaves next to spruce
// leaves, keep all 12. Stone keeps its face toward glass, but glass loses its face toward stone,
// giving 6 + 5. A slab hides nothing and lands in the opaque set. A torch adds its two cross quads
// to the transparent set.
TEST(Mesher, FaceCulling) {
    const struct {
        const char* name;
        std::vector<Cell> cells;
        std::size_t opaque, transparent;
    } cases[] = {
        {"two stone", {{5, 5, 5, STONE}, {6, 5, 5, STONE}}, 10, 0},
        {"two glass", {{5, 5, 5, GLASS}, {5, 6, 5, GLASS}}, 0, 10},
        {"glass beside water", {{5, 5, 5, GLASS}, {5, 5, 6, WATER}}, 0, 12},
        {"two leaves", {{5, 5, 5, LEAVES_OAK}, {6, 5, 5, LEAVES_OAK}}, 0, 10},
        {"oak beside spruce leaves", {{5, 5, 5, LEAVES_OAK}, {6, 5, 5, LEAVES_SPRUCE}}, 0, 12},
        {"stone beside glass", {{5, 5, 5, STONE}, {6, 5, 5, GLASS}}, 6, 5},
        {"stone beside slab", {{5, 5, 5, STONE}, {6, 5, 5, SLAB_STONE}}, 12, 0},
        {"stone under torch", {{5, 5, 5, STONE}, {5, 6, 5, TORCH}}, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockArray b = make_block_array();
        for (const Cell& cell : c.cells) b[block_index(cell.x, cell.y, cell.z)] = static_cast<std::uint8_t>(cell.id);
        const mesher::Meshes m = mesh(b);
        EXPECT_EQ(faces(m.opaque), c.opaque);
        EXPECT_EQ(faces(m.transparent), c.transparent);
        if (m.opaque) expect_well_formed(*m.opaque);
        if (m.transparent) expect_well_formed(*m.transparent);
    }
}

TEST(Mesher, HiddenCellsShowNothing) {
    // A 3 x 3 x 3 stone cube shows only its outer 54 faces; a torch sealed inside stone shows
    // nothing, though the faces around it are drawn and lit by it.
    BlockArray cube = make_block_array();
    // A 3 × 3 × 3 cube has 9 outer faces on each of its 6 sides, 54 in all. Replacing the centre
    // with a torch exposes the 6 inner faces, giving 60, while the torch itself yields nothing.
    for (int x = 4; x <= 6; ++x)
        for (int y = 4; y <= 6; ++y)
            for (int z = 4; z <= 6; ++z) cube[block_index(x, y, z)] = STONE;
    EXPECT_EQ(faces(mesh(cube).opaque), 54u);
    cube[block_index(5, 5, 5)] = TORCH;
    const mesher::Meshes m = mesh(cube);
    EXPECT_FALSE(m.transparent.has_value());
    ASSERT_EQ(faces(m.opaque), 60u);
    const std::optional<std::size_t> inner = find_quad(*m.opaque, face_corners(0, 5, 4, 5));
    ASSERT_TRUE(inner.has_value());  // the top of the stone under the torch
    // Each corner averages the torch's cell (14) with three dark stone cells.
    EXPECT_EQ(lit(*m.opaque, *inner), (Vec3{0.0f, 14.0f / 60.0f, 0.0f}));
}

// Half of the 16 × 128 × 16 cells are stone, that is 16 × 128 × 8. None of them touch another
// stone, so each shows 6 faces with 36 indices. Neighbours made from the same array keep the
// checkerboard across the border, because x jumps by 16 there and parity flips as it should. The
// two builds also share one Workspace.
TEST(Mesher, CheckerboardShowsEveryFace) {
    // The worst case: every other cell stone in all three axes, continued by the neighbours.
    BlockArray b = make_block_array();
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 128; ++y)
            for (int z = 0; z < 16; ++z)
                if ((x + y + z) % 2 == 0) b[block_index(x, y, z)] = STONE;
    mesher::Workspace ws;
    for (const Neighbors& n : {Neighbors{}, Neighbors{b, b, b, b}}) {
        const mesher::Meshes m = mesher::build(ws, b, n, nullptr);
        ASSERT_TRUE(m.opaque.has_value());
        EXPECT_FALSE(m.transparent.has_value());
        EXPECT_EQ(faces(m.opaque), 16u * 128u * 8u * 6u);
        EXPECT_EQ(m.opaque->tri.size(), 16u * 128u * 8u * 36u);
        expect_well_formed(*m.opaque);
    }
}

// Each of the two CROSS_QUADS is written once and indexed twice: (0, 1, 2, 0, 2, 3), then the same
// corners reversed, (0, 2, 1, 0, 3, 2). So each quad can be seen from both sides. The torch's own
// cell carries its emission of 14, hence block light 14/15, and it stands in full sky.
TEST(Mesher, TorchIsADoubleSidedCross) {
    const mesher::Meshes m = mesh(chunk_with({{8, 64, 8, TORCH}}));
    EXPECT_FALSE(m.opaque.has_value());
    ASSERT_TRUE(m.transparent.has_value());
    const MeshData& t = *m.transparent;
    expect_well_formed(t);
    ASSERT_EQ(t.vertex_count(), 8u);
    EXPECT_EQ(t.tri, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 6, 5, 4, 7, 6}));
    const atlas::UvRect r = atlas::tile_uv_rect(atlas::world_tile("torch"));
    const std::array<std::array<float, 2>, 4> uvs = {{{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}}};
    for (std::size_t v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        const auto& o = mesher::CROSS_QUADS[v / 4][v % 4];
        EXPECT_EQ(pos(t, v), (Vec3{static_cast<float>(8 + o[0]), static_cast<float>(64 + o[1]), static_cast<float>(8 + o[2])}));
        EXPECT_EQ(uv(t, v), uvs[v % 4]);
        EXPECT_EQ(colour(t, v), (Rgba{1.0f, 1.0f, 1.0f, 1.0f}));
        EXPECT_EQ(lit(t, v)[0], 1.0f);
        EXPECT_FLOAT_EQ(lit(t, v)[1], 14.0f / 15.0f);
    }
    // Crops and ladders are crosses in the transparent set too.
    for (int id : {WHEAT_2, LADDER}) EXPECT_EQ(faces(mesh(chunk_with({{1, 1, 1, id}})).transparent), 2u) << id;
}

// The box spans lo to hi, and each FACES corner offset picks hi where it is 1 and lo where it is
// 0. The six box faces must come as one run of 24 vertices in table order. Their colours must
// equal the plain face shade even with stone pressing on three sides, which shows that boxes get
// neither culling nor corner darkening.
TEST(Mesher, BoxModelsDrawTheirWholeBox) {
    const struct {
        int id;
        Vec3 lo, hi;
        const char* tile;
    } cases[] = {
        {SLAB_STONE, {8, 64, 8}, {9, 64.5f, 9}, "stone"},
        {FENCE, {8.375f, 64, 8.375f}, {8.625f, 65, 8.625f}, "planks_oak"},
        {DOOR_OPEN, {8, 64, 8}, {8.19f, 65, 9}, "door"},
        {TRAPDOOR_CLOSED, {8, 64.81f, 8}, {9, 65, 9}, "trapdoor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Solid stone above and beside must neither cull a box face nor darken a corner.
        const mesher::Meshes m = mesh(chunk_with({{8, 64, 8, c.id}, {7, 65, 8, STONE}, {8, 65, 7, STONE}, {7, 65, 7, STONE}}));
        EXPECT_FALSE(m.transparent.has_value());
        ASSERT_TRUE(m.opaque.has_value());
        const MeshData& o = *m.opaque;
        expect_well_formed(o);
        const auto box_corners = [&](int f) {
            std::array<Vec3, 4> out{};
            for (int k = 0; k < 4; ++k)
                for (int a = 0; a < 3; ++a) out[k][a] = FACES[f].corners[k].offset[a] ? c.hi[a] : c.lo[a];
            return out;
        };
        const std::optional<std::size_t> first = find_quad(o, box_corners(0));
        ASSERT_TRUE(first.has_value());
        ASSERT_LE(*first + 24, o.vertex_count());
        const atlas::UvRect r = atlas::tile_uv_rect(atlas::world_tile(c.tile));
        for (int f = 0; f < 6; ++f) {
            EXPECT_EQ(find_quad(o, box_corners(f)), *first + 4 * f) << f;
            for (int k = 0; k < 4; ++k) {
                const std::size_t v = *first + 4 * f + k;
                const auto& fc = FACES[f].corners[k];
                const auto s = static_cast<float>(FACES[f].shade);
                EXPECT_EQ(colour(o, v), (Rgba{s, s, s, 1.0f}));
                EXPECT_EQ(uv(o, v), (std::array{fc.uu ? r.u1 : r.u0, fc.vv ? r.v1 : r.v0}));
            }
        }
    }
}

// Leaves take the biome tint on all six faces and grass on its top face only. Stone is never
// tinted. Grass with no biome array, or with an id past the known biomes such as 9, keeps white.
// Each channel is the face shade times the tint channel, compared as floats.
TEST(Mesher, BiomeTint) {
    const auto tint_of = [](int b) { return biome::TINT[b]; };
    const struct {
        const char* name;
        int id;
        int biome;  // -1: no biome ids given
        bool top_tinted, sides_tinted;
    } cases[] = {
        {"forest leaves", LEAVES_OAK, biome::FOREST, true, true},
        {"taiga spruce leaves", LEAVES_SPRUCE, biome::TAIGA, true, true},
        {"desert birch leaves", LEAVES_BIRCH, biome::DESERT, true, true},
        {"forest grass", GRASS, biome::FOREST, true, false},
        {"grass without biome ids", GRASS, -1, false, false},
        {"grass in an unknown biome", GRASS, 9, false, false},
        {"forest stone", STONE, biome::FOREST, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BiomeArray biomes{};
        biomes.fill(static_cast<std::uint8_t>(c.biome < 0 ? 0 : c.biome));
        const mesher::Meshes m = mesh(chunk_with({{8, 64, 8, c.id}}), {}, c.biome < 0 ? nullptr : &biomes);
        const MeshData& o = m.opaque ? *m.opaque : *m.transparent;
        ASSERT_EQ(o.vertex_count(), 24u);
        for (int f = 0; f < 6; ++f) {
            const bool tinted = f == 0 ? c.top_tinted : c.sides_tinted;
            const biome::Tint t = tinted ? tint_of(c.biome) : biome::Tint{1.0, 1.0, 1.0};
            const double s = FACES[f].shade;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(colour(o, 4 * f + k), (Rgba{static_cast<float>(s * t.r), static_cast<float>(s * t.g),
                                                      static_cast<float>(s * t.b), 1.0f}))
                    << "face " << f;
        }
    }
    // The 1.05 green of the forest is not clamped.
    BiomeArray forest{};
    forest.fill(biome::FOREST);
    EXPECT_EQ(colour(*mesh(chunk_with({{8, 64, 8, GRASS}}), {}, &forest).opaque, 0)[1], 1.05f);
}

// The biome index used is x × 16 + z, so entry 3 × 16 + 5 is column (3, 5). The top faces here
// have shade 1 and no corner darkening, so their red channels equal the forest and plains red
// tints, 0.82 and 0.98.
TEST(Mesher, TintFollowsTheBiomeOfTheColumn) {
    BiomeArray biomes{};
    biomes.fill(biome::PLAINS);
    biomes[3 * 16 + 5] = biome::FOREST;  // column x 3, z 5
    const MeshData o = *mesh(chunk_with({{3, 64, 5, GRASS}, {5, 64, 3, GRASS}}), {}, &biomes).opaque;
    const auto top_of = [&](int x, int z) { return colour(o, *find_quad(o, face_corners(0, x, 64, z))); };
    EXPECT_EQ(top_of(3, 5)[0], 0.82f);
    EXPECT_EQ(top_of(5, 3)[0], 0.98f);
}

// Unlike EdgeCase in the light tests, deep here is one layer into the neighbour rather than two.
// Face holds the FACES index of the chunk block's side toward that neighbour: 4 for west, 5 for
// east, 2 for north and 3 for south.
struct Border {
    const char* name;
    int side;          // neighbour index: west, east, north, south
    int face;          // the chunk block's face towards that neighbour
    int x, z;          // the chunk block at the border
    int nx, nz;        // the neighbour cell facing it
    int deep_x, deep_z;
};

const Border BORDERS[] = {
    {"west", 0, 4, 0, 8, 15, 8, 14, 8},
    {"east", 1, 5, 15, 8, 0, 8, 1, 8},
    {"north", 2, 2, 8, 0, 8, 15, 8, 14},
    {"south", 3, 3, 8, 15, 8, 0, 8, 1},
};

// The border block's outer face disappears only when the neighbour is loaded and holds an opaque
// block in the layer touching the chunk. A missing neighbour, an empty one, glass, or stone one
// layer deeper all leave it drawn, giving 6 faces instead of 5.
TEST(Mesher, BorderFacesAgainstNeighbours) {
    for (const Border& b : BORDERS) {
        SCOPED_TRACE(b.name);
        const BlockArray chunk = chunk_with({{b.x, 64, b.z, STONE}});
        const struct {
            const char* what;
            std::optional<Cell> neighbour_cell;
            bool present;
            bool face_drawn;
        } cases[] = {
            {"missing neighbour", std::nullopt, false, true},
            {"empty neighbour", std::nullopt, true, true},
            {"stone in the facing layer", Cell{b.nx, 64, b.nz, STONE}, true, false},
            {"glass in the facing layer", Cell{b.nx, 64, b.nz, GLASS}, true, true},
            {"stone one layer deeper", Cell{b.deep_x, 64, b.deep_z, STONE}, true, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            BlockArray other = make_block_array();
            if (c.neighbour_cell) other[block_index(c.neighbour_cell->x, 64, c.neighbour_cell->z)] = c.neighbour_cell->id;
            Neighbors n{};
            if (c.present) n[b.side] = other;
            const mesher::Meshes m = mesh(chunk, n);
            ASSERT_TRUE(m.opaque.has_value());
            EXPECT_EQ(faces(m.opaque), c.face_drawn ? 6u : 5u);
            EXPECT_EQ(find_quad(*m.opaque, face_corners(b.face, b.x, 64, b.z)).has_value(), c.face_drawn);
            EXPECT_FALSE(m.transparent.has_value());  // the neighbour's own blocks are never meshed
        }
    }
}

// With the torch in the facing layer, each corner of the border face sees (14 + 13 + 13 + 12) / 60
// = 52/60. A torch only one layer deeper already leaves the face at 0, because the mesher looks
// only at the facing layer of each neighbour.
TEST(Mesher, BorderFaceIsLitByATorchInTheNeighbour) {
    for (const Border& b : BORDERS) {
        SCOPED_TRACE(b.name);
        const BlockArray chunk = chunk_with({{b.x, 64, b.z, STONE}});
        for (bool deep : {false, true}) {
            BlockArray other = make_block_array();
            other[deep ? block_index(b.deep_x, 64, b.deep_z) : block_index(b.nx, 64, b.nz)] = TORCH;
            Neighbors n{};
            n[b.side] = other;
            const MeshData o = *mesh(chunk, n).opaque;
            const std::optional<std::size_t> q = find_quad(o, face_corners(b.face, b.x, 64, b.z));
            ASSERT_TRUE(q.has_value());
            // Each corner averages the torch's cell (14), two edge cells (13) and a corner cell (12).
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(lit(o, *q + k)[1], deep ? 0.0f : 52.0f / 60.0f) << (deep ? "deep" : "facing");
        }
    }
}

TEST(Mesher, CellsAreVisitedXThenYThenZ) {
    // The blocks appear in the order (0, 0, 1), (0, 1, 0), (1, 0, 0), so x is the outer loop, y
    // the middle and z the inner. Each block takes 24 consecutive vertices with its faces in table
    // order.
    const MeshData o = *mesh(chunk_with({{1, 0, 0, STONE}, {0, 1, 0, STONE}, {0, 0, 1, STONE}})).opaque;
    ASSERT_EQ(o.vertex_count(), 72u);
    const int order[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int b = 0; b < 3; ++b)
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(find_quad(o, face_corners(f, order[b][0], order[b][1], order[b][2])), 24 * b + 4 * f) << b << " " << f;
}

// A busy chunk: terrain, caves, water, glass, leaves, crops, boxes, torches and lava.
BlockArray busy_chunk(unsigned seed) {
    // The same seed always gives the same chunk. Each column has stone up to a height of 50–69,
    // with about one cell in 9 left as air. Above that, about one cell in 6 of the next 8 takes a
    // random pick from the scatter list.
    std::mt19937 rng(seed);
    const int scatter[] = {GLASS, WATER, LEAVES_OAK, TORCH, LAVA, GLOWSTONE, SLAB_STONE, FENCE, WHEAT_1, GRASS, ICE};
    BlockArray b = make_block_array();
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            const int h = 50 + static_cast<int>(rng() % 20);
            for (int y = 0; y < h; ++y) b[block_index(x, y, z)] = rng() % 9 == 0 ? AIR : STONE;
            for (int y = h; y < h + 8; ++y)
                if (rng() % 6 == 0) b[block_index(x, y, z)] = static_cast<std::uint8_t>(scatter[rng() % std::size(scatter)]);
        }
    return b;
}

// The side a triangle is seen from: the renderer takes (v1 - v0) x (v2 - v0) as its front.
Vec3 front_of(const MeshData& m, std::size_t t) {
    // For a face seen from outside, this cross product points away from the block. For example,
    // corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    const Vec3 a = pos(m, m.tri[t]), b = pos(m, m.tri[t + 1]), c = pos(m, m.tri[t + 2]);
    const Vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Vec3 centroid_of(const MeshData& m, std::size_t t) {
    Vec3 g{};
    for (std::size_t k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) g[a] += pos(m, m.tri[t + k])[a] / 3.0f;
    return g;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The centre of the solid part of a cube- or box-model block in cell (x, y, z).
Vec3 body_centre(int id, int x, int y, int z) {
    // A cube fills its whole cell, so its centre is the cell corner plus 0.5. A box model uses its
    // Box extents instead, so a slab's centre sits at y + 0.25 if its box runs from 0 to 0.5 in y.
    Vec3 lo = {0, 0, 0}, hi = {1, 1, 1};
    if (MODEL[id] == MODEL_BOX) {
        const blocks::Box& b = *blocks::box_of(id);
        lo = {static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.z0)};
        hi = {static_cast<float>(b.x1), static_cast<float>(b.y1), static_cast<float>(b.z1)};
    }
    return {x + (lo[0] + hi[0]) / 2, y + (lo[1] + hi[1]) / 2, z + (lo[2] + hi[2]) / 2};
}

// Block i sits at x = 1 + 3·(i mod 5), z = 1 + 3·(i / 5 mod 5), y = 1 + 3·(i / 25), with two empty
// cells between neighbours. A triangle's owner is found by rounding its centroid back to the
// nearest slot. For example, a centroid x of 4.5 gives lround(3 / 3) = 1, so x = 4. Cross
// triangles need a twin over the same three corners facing the other way, and all others must face
// away from their block's centre.
TEST(Mesher, EveryFaceWindsOutward) {
    // Every rendered block alone in open air, three cells apart: cubes and boxes show every face
    // from outside; a cross quad shows from both sides, so each triangle has a twin over the same
    // corners wound the other way.
    BlockArray b = make_block_array();
    std::vector<int> ids;
    for (int id = 1; id < 256; ++id)
        if (IS_RENDERED[id]) ids.push_back(id);
    const auto cell_of_slot = [](std::size_t i) { return std::array<int, 3>{1 + 3 * static_cast<int>(i % 5), 1 + 3 * static_cast<int>(i / 25), 1 + 3 * static_cast<int>(i / 5 % 5)}; };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto c = cell_of_slot(i);
        b[block_index(c[0], c[1], c[2])] = static_cast<std::uint8_t>(ids[i]);
    }
    const mesher::Meshes m = mesh(b);
    std::array<int, 3> seen{};  // triangles looked at, by model kind
    std::vector<bool> shown(256, false);
    for (const std::optional<MeshData>* set : {&m.opaque, &m.transparent}) {
        ASSERT_TRUE(set->has_value());
        const MeshData& d = **set;
        for (std::size_t t = 0; t < d.tri.size(); t += 3) {
            const Vec3 g = centroid_of(d, t), n = front_of(d, t);
            // The block it belongs to: the one whose cell the triangle's centroid lies next to.
            const auto slot = [&](float v) { return static_cast<int>(std::lround((v - 1.5f) / 3.0f)); };
            const int x = 1 + 3 * slot(g[0]), y = 1 + 3 * slot(g[1]), z = 1 + 3 * slot(g[2]);
            const int id = b[block_index(x, y, z)];
            ASSERT_NE(id, AIR) << "a triangle far from every block at " << g[0] << " " << g[1] << " " << g[2];
            shown[id] = true;
            ++seen[MODEL[id]];
            SCOPED_TRACE(::testing::Message() << "block " << id << ", triangle " << t / 3);
            if (MODEL[id] == MODEL_CROSS) {
                bool twin = false;
                for (std::size_t u = 0; u < d.tri.size() && !twin; u += 3) {
                    int shared = 0;
                    for (std::size_t i = 0; i < 3; ++i)
                        for (std::size_t j = 0; j < 3; ++j) shared += pos(d, d.tri[t + i]) == pos(d, d.tri[u + j]);
                    twin = shared == 3 && dot(front_of(d, u), n) < 0.0f;
                }
                EXPECT_TRUE(twin) << "a cross triangle seen from one side only";
            } else {
                const Vec3 c = body_centre(id, x, y, z);
                EXPECT_GT(dot(n, {g[0] - c[0], g[1] - c[1], g[2] - c[2]}), 0.0f) << "a face turned into its block";
            }
        }
    }
    // A box-model id with no Box has no shape to draw, so it alone may show nothing. Every other
    // rendered id must have owned at least one triangle.
    for (int id : ids) {
        const bool has_shape = MODEL[id] != MODEL_BOX || blocks::box_of(id) != nullptr;
        EXPECT_TRUE(shown[id] || !has_shape) << "block " << id << " shows nothing";
    }
    EXPECT_GT(seen[MODEL_CUBE], 0);
    EXPECT_GT(seen[MODEL_CROSS], 0);
    EXPECT_GT(seen[MODEL_BOX], 0);
}

// Both sides of a triangle are probed a quarter unit from its centroid along its unit front. This
// finds the cell behind it, which must hold its block, and the cell ahead of it. For a cube face,
// the cell ahead, when inside the chunk, must be neither opaque nor the same id. Otherwise culling
// should have removed the face.
TEST(Mesher, TerrainFacesPointAwayFromTheirBlocks) {
    // In busy terrain each face stands between its block and a cell it can be seen from: behind
    // it (against its front) lies a block, in front of a cube face nothing that hides it.
    const BlockArray b = busy_chunk(1), w = busy_chunk(2), e = busy_chunk(3), no = busy_chunk(4), so = busy_chunk(5);
    const mesher::Meshes m = mesh(b, Neighbors{w, e, no, so});
    std::size_t looked_at = 0;
    for (const std::optional<MeshData>* set : {&m.opaque, &m.transparent}) {
        ASSERT_TRUE(set->has_value());
        const MeshData& d = **set;
        for (std::size_t t = 0; t < d.tri.size(); t += 3) {
            const Vec3 g = centroid_of(d, t), n = front_of(d, t);
            const float len = std::sqrt(dot(n, n));
            const auto cell = [&](float side) {
                std::array<int, 3> c{};
                for (int a = 0; a < 3; ++a) c[a] = static_cast<int>(std::floor(g[a] + side * 0.25f * n[a] / len));
                return c;
            };
            const auto behind = cell(-1.0f), ahead = cell(1.0f);
            const int id = b[block_index(behind[0], behind[1], behind[2])];
            SCOPED_TRACE(::testing::Message() << "triangle " << t / 3 << " at " << g[0] << " " << g[1] << " " << g[2]);
            ASSERT_TRUE(IS_RENDERED[id]) << "nothing behind the face";
            if (MODEL[id] == MODEL_CROSS) continue;  // both sides shown (above)
            const Vec3 c = body_centre(id, behind[0], behind[1], behind[2]);
            EXPECT_GT(dot(n, {g[0] - c[0], g[1] - c[1], g[2] - c[2]}), 0.0f) << "a face turned into its block";
            if (MODEL[id] == MODEL_CUBE && ahead[0] >= 0 && ahead[0] < 16 && ahead[2] >= 0 && ahead[2] < 16 &&
                ahead[1] >= 0 && ahead[1] < 128) {
                const int front = b[block_index(ahead[0], ahead[1], ahead[2])];
                EXPECT_FALSE(IS_OPAQUE[front]) << "a face looking into an opaque block";
                EXPECT_NE(front, id) << "a face between two blocks of one kind";
            }
            ++looked_at;
        }
    }
    // The lower bound keeps the loop from passing on an almost empty mesh.
    EXPECT_GT(looked_at, 1000u);
}

// Building another chunk with neighbours and biome ids first must leave nothing in the workspace
// that changes the next build. build_into reuses the same workspace and returns views. In these
// views the cubes and the box models are separate, and joining them gives build's opaque set.
TEST(Mesher, WorkspaceReuseGivesTheSameMeshes) {
    const BlockArray a = busy_chunk(1), b = busy_chunk(2), n = busy_chunk(3);
    BiomeArray biomes{};
    for (int i = 0; i < 256; ++i) biomes[i] = static_cast<std::uint8_t>(i % biome::COUNT);
    const Neighbors with{n, n, n, n};

    mesher::Workspace fresh;
    const mesher::Meshes expected = mesher::build(fresh, b, Neighbors{}, nullptr);
    ASSERT_TRUE(expected.opaque && expected.transparent);

    mesher::Workspace reused;
    mesher::build(reused, a, with, &biomes);
    const mesher::Meshes again = mesher::build(reused, b, Neighbors{}, nullptr);
    EXPECT_TRUE(again.opaque == expected.opaque);
    EXPECT_TRUE(again.transparent == expected.transparent);

    const mesher::MeshViews views = mesher::build_into(reused, b, Neighbors{}, nullptr);
    ASSERT_TRUE(views.opaque && views.boxes && views.transparent);
    EXPECT_TRUE(joined(views.opaque->to_data(), views.boxes->to_data()) == *expected.opaque);
    EXPECT_TRUE(views.transparent->to_data() == *expected.transparent);
    expect_well_formed(*expected.opaque);
    expect_well_formed(*expected.transparent);
}

// The opaque set is its cube faces, then its box-model faces; drawing takes the cube faces alone
// (front faces, no cut) and the box faces followed by the transparent set (both sides, cut).
TEST(Mesher, FacesGroupedForDrawing) {
    // The slab comes first in visiting order, yet its faces follow the cube faces.
    const BlockArray b = chunk_with({{7, 64, 8, SLAB_STONE}, {8, 64, 8, STONE}, {8, 65, 8, GLASS}, {9, 64, 8, TORCH}});
    // The glass above the stone is not opaque, so the stone's top face stays. The stone's six
    // faces come first as vertices 0–23, and the slab's six follow as 24–47.
    mesher::Workspace ws;
    const mesher::Meshes sets = mesher::build(ws, b, Neighbors{}, nullptr);
    ASSERT_TRUE(sets.opaque && sets.transparent);
    ASSERT_EQ(faces(sets.opaque), 12u);  // the stone's six (none hidden) and the slab's six
    for (int f = 0; f < 6; ++f) EXPECT_EQ(find_quad(*sets.opaque, face_corners(f, 8, 64, 8)), 4u * f) << f;
    EXPECT_EQ(pos(*sets.opaque, 24), (Vec3{7.0f, 64.5f, 8.0f}));  // the slab's top face comes next

    const mesher::DrawMeshes draw = mesher::build_for_drawing(ws, b, Neighbors{}, nullptr);
    ASSERT_TRUE(draw.solid && draw.cutout);
    const MeshData& o = *sets.opaque;
    const MeshData& t = *sets.transparent;
    // part copies vertices v0 to v1 and keeps only triangles whose indices fall in that range,
    // shifted down by v0. For example, index 30 in part(o, 24, 48) becomes 6.
    const auto part = [](const MeshData& m, std::size_t v0, std::size_t v1) {
        MeshData out;
        out.v.assign(m.v.begin() + 3 * v0, m.v.begin() + 3 * v1);
        out.uv.assign(m.uv.begin() + 2 * v0, m.uv.begin() + 2 * v1);
        out.n.assign(m.n.begin() + 3 * v0, m.n.begin() + 3 * v1);
        out.c.assign(m.c.begin() + 4 * v0, m.c.begin() + 4 * v1);
        for (std::uint32_t i : m.tri)
            if (i >= v0 && i < v1) out.tri.push_back(i - static_cast<std::uint32_t>(v0));
        return out;
    };
    // The solid group is exactly the stone's cube faces. The cutout group is the slab's box faces
    // followed by the transparent set, joined with shifted indices.
    EXPECT_TRUE(of_platform(*draw.solid) == part(o, 0, 24));
    EXPECT_TRUE(of_platform(*draw.cutout) == joined(part(o, 24, 48), t));
    expect_well_formed(of_platform(*draw.cutout));

    // Chunks of only one kind leave the other group empty.
    EXPECT_FALSE(mesher::build_for_drawing(ws, chunk_with({{1, 1, 1, STONE}}), Neighbors{}, nullptr).cutout);
    EXPECT_FALSE(mesher::build_for_drawing(ws, chunk_with({{1, 1, 1, FENCE}}), Neighbors{}, nullptr).solid);
}

TEST(Mesher, DrawnTrianglesComeInTheSectionsOfTheirBlocks) {
    // Each part_ends entry is the end index in indices of one section, so section s covers the
    // entries from the previous end up to its own. The last end equals the full index count.
    mesher::Workspace ws;
    BlockArray b = busy_chunk(11);
    for (int x = 0; x < 16; ++x)  // something in every section
        for (int y = 0; y < WORLD_HEIGHT; y += 7) b[block_index(x, y, x)] = y % 2 ? GLASS : STONE;
    const mesher::Meshes built = mesher::build(ws, b, Neighbors{}, nullptr);
    const mesher::DrawMeshes draw = mesher::build_for_drawing(ws, b, Neighbors{}, nullptr);
    ASSERT_TRUE(draw.solid && draw.cutout);
    for (const auto* m : {&*draw.solid, &*draw.cutout}) {
        ASSERT_EQ(m->part_ends.size(), static_cast<std::size_t>(mesher::SECTIONS));
        EXPECT_EQ(m->part_ends.back(), m->indices.size());
        std::uint32_t begin = 0;
        for (int s = 0; s < mesher::SECTIONS; ++s) {
            const std::uint32_t end = m->part_ends[static_cast<std::size_t>(s)];
            EXPECT_LT(begin, end) << "section " << s << " is empty";
            // The lowest y of every triangle must lie in [16s, 16s + 16]. The top edge is allowed
            // because a top face on the section's ceiling belongs to the block below it.
            for (std::uint32_t i = begin; i < end; i += 3) {
                float low = 1e9f;
                for (int k = 0; k < 3; ++k) low = std::min(low, m->positions[3 * m->indices[i + k] + 1]);
                // A block's faces lie in its cell; a top face on the section's ceiling touches it.
                EXPECT_GE(low, 16.0f * s);
                EXPECT_LE(low, 16.0f * s + 16.0f);
            }
            begin = end;
        }
    }
    // The same triangles as built, each section's in the order built.
    const MeshData solid = of_platform(*draw.solid);
    const MeshData& o = *built.opaque;
    // The solid group's vertex list must be a prefix of build's opaque list, so the indices of
    // both refer to the same vertices.
    ASSERT_EQ(solid.v, std::vector<float>(o.v.begin(), o.v.begin() + static_cast<std::ptrdiff_t>(solid.v.size())));
    std::vector<std::array<std::uint32_t, 3>> was, now;
    for (std::size_t i = 0; i < solid.tri.size(); i += 3) {
        was.push_back({o.tri[i], o.tri[i + 1], o.tri[i + 2]});
        now.push_back({solid.tri[i], solid.tri[i + 1], solid.tri[i + 2]});
    }
    std::vector<std::array<std::uint32_t, 3>> sorted_was = was, sorted_now = now;
    std::sort(sorted_was.begin(), sorted_was.end());
    std::sort(sorted_now.begin(), sorted_now.end());
    EXPECT_EQ(sorted_was, sorted_now);
    // order maps each triangle to its position in build's output. Within each section, the drawn
    // triangles must keep that relative order, although sections may regroup them.
    std::map<std::array<std::uint32_t, 3>, std::size_t> order;
    for (std::size_t t = 0; t < was.size(); ++t) order[was[t]] = t;
    std::uint32_t begin = 0;
    for (std::uint32_t end : draw.solid->part_ends) {
        for (std::uint32_t i = begin + 3; i < end; i += 3)
            EXPECT_LT(order[now[(i - 3) / 3]], order[now[i / 3]]) << "triangle " << i / 3 << " moved before an earlier one";
        begin = end;
    }
}

// Each section gets a mask of face pairs that open cells connect, and links tests one pair. Glass
// counts as open here, while solid stone and an enclosed air pocket join nothing. A section with
// no blocks, like section 6, links every pair. Note that this fill lambda takes x0, x1, y0, y1,
// z0, z1, unlike the argument order of fill in the light tests.
TEST(Mesher, SectionLinksJoinTheFacesThatOpenCellsJoin) {
    using mesher::links;
    auto fill = [](BlockArray& b, int x0, int x1, int y0, int y1, int z0, int z1, int id) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) b[block_index(x, y, z)] = static_cast<std::uint8_t>(id);
    };
    constexpr int MX = 0, PX = 1, MY = 2, PY = 3, MZ = 4, PZ = 5;
    mesher::Workspace ws;
    BlockArray b = make_block_array();
    fill(b, 0, 15, 0, 15, 0, 15, STONE);    // section 0: solid
    fill(b, 0, 15, 24, 24, 0, 15, STONE);   // section 1: a floor across it at y 24
    fill(b, 0, 15, 32, 47, 0, 15, STONE);   // section 2: solid but for a shaft from top to bottom
    fill(b, 5, 5, 32, 47, 5, 5, AIR);
    fill(b, 0, 15, 48, 63, 0, 15, STONE);   // section 3: solid but for a tunnel along x
    fill(b, 0, 15, 56, 56, 7, 7, AIR);
    fill(b, 0, 15, 64, 79, 0, 15, GLASS);   // section 4: glass lets the eye through
    fill(b, 0, 15, 80, 95, 0, 15, STONE);   // section 5: solid but for one open cell inside
    b[block_index(8, 88, 8)] = AIR;
    const mesher::SectionLinks l = mesher::build_for_drawing(ws, b, Neighbors{}, nullptr).links;
    EXPECT_EQ(l[0], 0u);
    // The floor at y 24 splits section 1 into a lower and an upper part. Bottom and top are
    // therefore not joined, yet each part still reaches the sides.
    EXPECT_FALSE(links(l[1], MY, PY));
    EXPECT_TRUE(links(l[1], MY, PX));
    EXPECT_TRUE(links(l[1], PY, MZ));
    EXPECT_TRUE(links(l[1], MX, PX));
    EXPECT_TRUE(links(l[2], MY, PY));
    EXPECT_EQ(l[2], 1u << mesher::link_bit(MY, PY));  // and nothing else
    EXPECT_TRUE(links(l[3], MX, PX));
    EXPECT_FALSE(links(l[3], MX, PY));
    EXPECT_FALSE(links(l[3], MZ, PZ));
    EXPECT_EQ(l[4], mesher::ALL_LINKS);
    EXPECT_EQ(l[5], 0u);  // an enclosed pocket joins no faces
    EXPECT_EQ(l[6], mesher::ALL_LINKS);
    // A chunk with no blocks gives the same links as all_open.
    EXPECT_EQ(mesher::build_for_drawing(ws, make_block_array(), Neighbors{}, nullptr).links, mesher::all_open());
}

// Every thread has its own Workspace and rebuilds the chunks round-robin for 10 rounds. It
// compares each result with the single-threaded build of the same chunk and neighbours. Each
// thread writes only its own mismatches slot, so the counters are not shared.
TEST(Mesher, ThreadsWithTheirOwnWorkspacesAgree) {
    const int threads = 4;
    std::vector<BlockArray> chunks;
    std::vector<mesher::Meshes> expected;
    for (int i = 0; i < threads; ++i) {
        chunks.push_back(busy_chunk(10 + i));
        mesher::Workspace ws;
        expected.push_back(mesher::build(ws, chunks[i], Neighbors{chunks[0], {}, chunks[0], {}}, nullptr));
    }
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            mesher::Workspace ws;
            for (int round = 0; round < 10; ++round) {
                const int c = (i + round) % threads;
                const mesher::Meshes m = mesher::build(ws, chunks[c], Neighbors{chunks[0], {}, chunks[0], {}}, nullptr);
                mismatches[i] += !(m.opaque == expected[c].opaque && m.transparent == expected[c].transparent);
            }
        });
    for (std::thread& t : pool) t.join();
    for (int i = 0; i < threads; ++i) EXPECT_EQ(mismatches[i], 0) << i;
}

// A chunk or a neighbour one cell short of CHUNK_VOLUME must throw invalid_argument rather than be
// read.
TEST(Mesher, RejectsArraysOfTheWrongSize) {
    mesher::Workspace ws;
    const BlockArray ok = make_block_array();
    const std::vector<std::uint8_t> short_one(CHUNK_VOLUME - 1, STONE);
    EXPECT_THROW(mesher::build(ws, short_one, Neighbors{}, nullptr), std::invalid_argument);
    Neighbors bad{};
    bad[1] = short_one;
    EXPECT_THROW(mesher::build(ws, ok, bad, nullptr), std::invalid_argument);
}

TEST(Mesher, QuadMeshData) {
    // The quad is a unit square centred on the origin in the z = 0 plane. Its n is the normal (0,
    // 0, −1), not light, and it is white.
    const MeshData q = mesher::quad_mesh_data(STONE);
    const atlas::UvRect r = atlas::tile_uv_rect(atlas::world_tile("stone"));
    EXPECT_EQ(q.v, (std::vector<float>{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}));
    EXPECT_EQ(q.uv, (std::vector<float>{r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1}));
    EXPECT_EQ(q.tri, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    for (std::size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(lit(q, v), (Vec3{0, 0, -1}));
        EXPECT_EQ(colour(q, v), (Rgba{1, 1, 1, 1}));
    }
    // The top tile, not the side: grass shows its top picture.
    EXPECT_EQ(mesher::quad_mesh_data(GRASS).uv[0], atlas::tile_uv_rect(atlas::world_tile("grass_top")).u0);
    // Each of these ids must throw invalid_argument, including negative and out-of-range values.
    for (int id : {AIR, 6, 300, -1}) EXPECT_THROW(mesher::quad_mesh_data(id), std::invalid_argument) << id;
}

}  // namespace
}  // namespace tv
