/*
 * Checks the static mob model table and the cuboid mesh builder. The helpers read raw MeshData:
 * positions as xyz triples, UVs as pairs and colours as RGBA. They assume build_cuboid writes each
 * face as four consecutive vertices. The tests cover, for each kind, the collision box, the part
 * list and the tile use, the swing phases of limbs, the vertical span each part covers once its
 * pivot is applied, and per-face shading, tint and UVs. They also check that triangles wind
 * outward, and they cover the player figure and the player tint cycle.
 */
#include "entities/mob_models.hpp"

#include "render/atlas.hpp"
#include "render/mob_atlas.hpp"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tv {
namespace {

// Bounds of a mesh's positions: (min, max).
std::pair<glm::dvec3, glm::dvec3> bounds(const platform::MeshData& m) {
    // The bounds start from opposite extremes, so the first vertex sets both. An empty mesh
    // returns these sentinel values unchanged.
    glm::dvec3 lo(1e9), hi(-1e9);
    for (std::size_t i = 0; i < m.positions.size(); i += 3) {
        glm::dvec3 p(m.positions[i], m.positions[i + 1], m.positions[i + 2]);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi};
}

// i counts vertices, not floats, so the offset is three times i.
glm::dvec3 vertex(const platform::MeshData& m, std::uint32_t i) {
    return {m.positions[i * 3], m.positions[i * 3 + 1], m.positions[i * 3 + 2]};
}

// The outward axis of the face that a vertex quad (4 vertices from `first`) lies on.
glm::ivec3 face_axis(const platform::MeshData& m, std::uint32_t first) {
    auto [lo, hi] = bounds(m);
    glm::dvec3 a = vertex(m, first), b = vertex(m, first + 2);
    for (int k = 0; k < 3; ++k)
        if (a[k] == b[k]) {
            glm::ivec3 n(0);
            n[k] = a[k] == hi[k] ? 1 : -1;
            return n;
        }
    return glm::ivec3(0);
}

bool in_tile(float u, float v, int tile) {
    atlas::UvRect r = atlas::tile_uv_rect(tile);
    // The bounds are inclusive, so UVs lying exactly on a tile edge still count as inside it.
    return u >= r.u0 && u <= r.u1 && v >= r.v0 && v <= r.v1;
}

TEST(MobModels, EveryKindHasItsBoxAndParts) {
    struct Case {
        const char* kind;
        double half, height;
        std::vector<std::string> parts;
    };
    const std::vector<std::string> quad = {"body", "head", "leg_fl", "leg_fr", "leg_bl", "leg_br"};
    const std::vector<std::string> biped = {"body", "head", "leg_l", "leg_r", "arm_l", "arm_r"};
    const Case cases[] = {
        {"pig", 0.45, 0.9, quad},
        {"cow", 0.45, 0.9, quad},
        {"sheep", 0.45, 0.9, quad},
        {"chicken", 0.2, 0.6, {"body", "head", "leg_l", "leg_r"}},
        {"zombie", 0.3, 1.8, biped},
        {"skeleton", 0.3, 1.8, biped},
        {"creeper", 0.3, 1.7, quad},
        {"pigman", 0.3, 1.8, biped},
        {"ghast", 0.8, 1.6, {"body"}},
        {"blaze", 0.3, 1.6, {"body"}},
        {"spider", 0.65, 0.6, quad},
        {"slime", 0.4, 0.8, {"body"}},
        {"squid", 0.4, 0.85, {"body", "t1", "t2", "t3", "t4"}},
        {"wolf", 0.3, 0.7, {"body", "head", "tail", "leg_fl", "leg_fr", "leg_bl", "leg_br"}},
    };
    // Each entry in MODELS needs a row here, or this count check fails.
    ASSERT_EQ(std::size(cases), MODELS.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const MobModel* m = find_model(c.kind);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->half, c.half);
        EXPECT_EQ(m->height, c.height);
        std::vector<std::string> names;
        for (const ModelPart& p : m->parts()) names.emplace_back(p.name);
        EXPECT_EQ(names, c.parts);

        // Exactly one part wears the face, and it is the kind's face tile; every tile is the kind's.
        const int body = mob_atlas::body_tile(c.kind);
        int faces = 0;
        for (const ModelPart& p : m->parts()) {
            EXPECT_EQ(p.body_tile, body) << p.name;
            if (p.face_tile) {
                ++faces;
                EXPECT_EQ(*p.face_tile, body + 1);
                EXPECT_TRUE(p.name == "head" || p.name == "body") << p.name;
            }
        }
        EXPECT_EQ(faces, 1);
    }
    EXPECT_EQ(find_model("dragon"), nullptr);
}

TEST(MobModels, LimbsSwingInOppositePairsAndTrunksNeverSwing) {
    for (const MobModel& m : MODELS) {
        SCOPED_TRACE(std::string(m.kind));
        // An empty swing means the part never swings. A value is the phase of its swing.
        std::map<std::string, std::optional<double>> swing;
        for (const ModelPart& p : m.parts()) swing[std::string(p.name)] = p.swing;
        for (const char* still : {"body", "head", "tail"})
            if (swing.count(still)) {
                EXPECT_FALSE(swing[still].has_value()) << still;
            }
        // Diagonal legs move together; a biped's arm moves with the opposite leg.
        const std::pair<const char*, const char*> together[] = {
            {"leg_fl", "leg_br"}, {"leg_fr", "leg_bl"}, {"leg_l", "arm_r"}, {"leg_r", "arm_l"}, {"t1", "t4"},
            {"t2", "t3"}};
        for (auto [a, b] : together)
            if (swing.count(a) && swing.count(b)) {
                ASSERT_TRUE(swing[a] && swing[b]) << a << " " << b;
                EXPECT_EQ(*swing[a], *swing[b]) << a << " " << b;
            }
        const std::pair<const char*, const char*> opposite[] = {
            {"leg_fl", "leg_fr"}, {"leg_l", "leg_r"}, {"arm_l", "arm_r"}, {"t1", "t2"}};
        for (auto [a, b] : opposite)
            if (swing.count(a) && swing.count(b)) {
                // The tolerance is 1e-12, so the phase gap must be the literal 3.14159. The value
                // of π differs from it by about 2.7e-6.
                EXPECT_NEAR(std::abs(*swing[a] - *swing[b]), 3.14159, 1e-12);
            }
    }
}

// A part covers its own pos.y plus the bounds of its cuboid after the pivot is applied. In x the
// part is centred, and in z it extends half its depth toward +z.
TEST(MobModels, PartSpansFollowTheirPivots) {
    // (kind, part, low y, high y) in the mob's frame.
    struct Case {
        const char* kind;
        const char* part;
        double y0, y1;
    };
    const Case cases[] = {
        {"zombie", "leg_l", 0.0, 0.75},  {"zombie", "body", 1.125, 1.875}, {"zombie", "head", 1.75, 2.25},
        {"zombie", "arm_r", 0.75, 1.5},  {"pig", "body", 0.5, 1.0},        {"pig", "leg_br", 0.0, 0.45},
        {"creeper", "leg_fl", 0.0, 0.4}, {"creeper", "head", 1.5, 2.0},   {"spider", "leg_fl", 0.3, 0.4},
        {"wolf", "tail", 0.1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.part);
        const MobModel* m = find_model(c.kind);
        ASSERT_NE(m, nullptr);
        auto it = std::find_if(m->parts().begin(), m->parts().end(), [&](const ModelPart& p) { return p.name == c.part; });
        ASSERT_NE(it, m->parts().end());
        // The mesh is rebuilt from the part's own size, tiles and pivot, so the bounds are
        // measured from the part's origin.
        auto mesh = build_cuboid(it->size.x, it->size.y, it->size.z, it->body_tile, it->face_tile, it->pivot);
        auto [lo, hi] = bounds(mesh->data());
        EXPECT_NEAR(it->pos.y + lo.y, c.y0, 1e-6);
        EXPECT_NEAR(it->pos.y + hi.y, c.y1, 1e-6);
        EXPECT_NEAR(lo.x, -it->size.x / 2, 1e-6);
        EXPECT_NEAR(hi.z, it->size.z / 2, 1e-6);
    }
}

TEST(Cuboid, UnitBoxSpansByPivot) {
    struct Case {
        Pivot pivot;
        double y0, y1;
    };
    // The center pivot puts the base at y 0 and centres x and z. The top pivot hangs the box below
    // its origin.
    for (const Case c : {Case{Pivot::center, 0.0, 1.0}, Case{Pivot::top, -1.0, 0.0}}) {
        auto mesh = build_cuboid(1, 1, 1, 0, std::nullopt, c.pivot);
        const platform::MeshData& m = mesh->data();
        // No vertex is shared between faces: 6 faces × 4 vertices = 24, and 6 faces × 2 triangles
        // × 3 indices = 36.
        EXPECT_EQ(m.vertex_count(), 24u);
        EXPECT_EQ(m.indices.size(), 36u);
        auto [lo, hi] = bounds(m);
        EXPECT_EQ(lo, glm::dvec3(-0.5, c.y0, -0.5));
        EXPECT_EQ(hi, glm::dvec3(0.5, c.y1, 0.5));
    }
}

TEST(Cuboid, FacesAreShadedTintedAndTexturedByDirection) {
    const int body = 8, face = 9;
    const V3 tint{1.0, 0.7, 0.5};
    auto mesh = build_cuboid(0.5, 0.75, 0.25, body, face, Pivot::top, tint);
    const platform::MeshData& m = mesh->data();
    ASSERT_EQ(m.vertex_count(), 24u);
    // Each face direction has a fixed brightness: the top is full, the bottom is half, and the
    // sides are 0.6 or 0.8. The tint multiplies each channel; for example the top's green is 1.0 ×
    // 0.7.
    const std::map<std::tuple<int, int, int>, double> shade = {
        {{0, 1, 0}, 1.0}, {{0, -1, 0}, 0.5}, {{0, 0, -1}, 0.8}, {{0, 0, 1}, 0.8}, {{-1, 0, 0}, 0.6}, {{1, 0, 0}, 0.6}};
    std::set<std::tuple<int, int, int>> seen;
    for (std::uint32_t f = 0; f < 6; ++f) {
        const glm::ivec3 n = face_axis(m, f * 4);
        const auto key = std::make_tuple(n.x, n.y, n.z);
        ASSERT_TRUE(shade.count(key));
        seen.insert(key);
        // Only the +z face uses the face tile; the other five use the body tile.
        const int tile = n == glm::ivec3(0, 0, 1) ? face : body;
        std::set<std::pair<float, float>> corners;
        for (std::uint32_t v = f * 4; v < f * 4 + 4; ++v) {
            const float* c = &m.colors[v * 4];
            EXPECT_FLOAT_EQ(c[0], static_cast<float>(shade.at(key) * tint.x));
            EXPECT_FLOAT_EQ(c[1], static_cast<float>(shade.at(key) * tint.y));
            EXPECT_FLOAT_EQ(c[2], static_cast<float>(shade.at(key) * tint.z));
            EXPECT_EQ(c[3], 1.0f);
            EXPECT_TRUE(in_tile(m.uvs[v * 2], m.uvs[v * 2 + 1], tile));
            corners.insert({m.uvs[v * 2], m.uvs[v * 2 + 1]});
        }
        EXPECT_EQ(corners.size(), 4u);  // the whole tile is mapped onto the face
    }
    EXPECT_EQ(seen.size(), 6u);
    // All normals are zero, because the lighting is already built into the vertex colours.
    for (float n : m.normals) EXPECT_EQ(n, 0.0f);
}

TEST(Cuboid, EveryTriangleFacesOutward) {
    // A thin 0.7 × 0.1 × 0.1 box with tile 26 tests the default face, pivot and tint arguments.
    // Each triangle's normal, taken from its edges' cross product, must point away from the box
    // centre.
    auto mesh = build_cuboid(0.7, 0.1, 0.1, 26);
    const platform::MeshData& m = mesh->data();
    auto [lo, hi] = bounds(m);
    const glm::dvec3 centre = (lo + hi) * 0.5;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        glm::dvec3 a = vertex(m, m.indices[t]), b = vertex(m, m.indices[t + 1]), c = vertex(m, m.indices[t + 2]);
        glm::dvec3 n = glm::cross(b - a, c - a);
        EXPECT_GT(glm::dot(n, (a + b + c) / 3.0 - centre), 0.0) << "triangle " << t / 3;
    }
}

TEST(PlayerFigure, SixPartsTwoBlocksTallWithTheFaceInFront) {
    // These are sentinels: any real part lowers the bottom below 10 and raises the top above 0.
    double top = 0, bottom = 10;
    int faces = 0;
    for (const FigurePart& p : PLAYER_FIGURE) {
        auto mesh = build_cuboid(p.size.x, p.size.y, p.size.z, p.tile, p.face_tile, p.pivot);
        auto [lo, hi] = bounds(mesh->data());
        top = std::max(top, p.pos.y + hi.y);
        bottom = std::min(bottom, p.pos.y + lo.y);
        if (p.face_tile) {
            ++faces;
            EXPECT_EQ(p.name, "head");
            EXPECT_EQ(*p.face_tile, mob_atlas::P_FACE);
        }
    }
    EXPECT_EQ(PLAYER_FIGURE.size(), 6u);
    EXPECT_NEAR(bottom, 0.0, 1e-6);
    EXPECT_NEAR(top, 2.0, 1e-6);
    EXPECT_EQ(faces, 1);
}

TEST(PlayerFigure, TintRepeatsEverySevenIds) {
    struct Case {
        long long pid;
        V3 tint;
    };
    // The tint follows the player id modulo 7 and never goes negative: 8 matches 1, and -1 matches
    // 6. Id 0 is untinted.
    const Case cases[] = {
        {0, {1.0, 1.0, 1.0}}, {1, {1.0, 0.7, 0.7}}, {8, {1.0, 0.7, 0.7}}, {6, {0.7, 1.0, 1.0}}, {-1, {0.7, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        V3 t = player_tint(c.pid);
        EXPECT_EQ(t.x, c.tint.x) << c.pid;
        EXPECT_EQ(t.y, c.tint.y) << c.pid;
        EXPECT_EQ(t.z, c.tint.z) << c.pid;
    }
}

}  // namespace
}  // namespace tv
