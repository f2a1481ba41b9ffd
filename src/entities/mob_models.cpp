#include "entities/mob_models.hpp"

#include "render/atlas.hpp"

namespace tv {
namespace {

struct BoxCorner {
    int x, y, z;  // corner of the unit cube
    int u, v;     // corner of the tile
};

struct BoxFace {
    double shade;
    bool front;  // the south (+z) face carries the face tile
    std::array<BoxCorner, 4> corners;
};

// Corners run clockwise seen from outside, so the faces are front faces from outside the box.
constexpr std::array<BoxFace, 6> BOX_FACES = {{
    {1.0, false, {{{0, 1, 0, 0, 0}, {0, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 1, 0}}}},  // top
    {0.5, false, {{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}}}},  // bottom
    {0.8, false, {{{1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}}}},  // north (-z)
    {0.8, true, {{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}}}},   // south (+z)
    {0.6, false, {{{0, 0, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 1, 1, 1, 1}, {0, 1, 0, 0, 1}}}},  // west (-x)
    {0.6, false, {{{1, 0, 1, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {1, 1, 1, 0, 1}}}},  // east (+x)
}};

}  // namespace

std::shared_ptr<const platform::Mesh> build_cuboid(double w, double h, double d, int body_tile,
                                                   std::optional<int> face_tile, Pivot pivot, V3 tint) {
    const double y0 = pivot == Pivot::top ? -h : 0.0;
    platform::MeshData m;
    m.positions.reserve(24 * 3);
    m.uvs.reserve(24 * 2);
    m.normals.assign(24 * 3, 0.0f);
    m.colors.reserve(24 * 4);
    m.indices.reserve(36);
    for (const BoxFace& f : BOX_FACES) {
        const int tile = f.front && face_tile ? *face_tile : body_tile;
        const atlas::UvRect r = atlas::tile_uv_rect(tile);
        const auto base = static_cast<std::uint32_t>(m.vertex_count());
        for (const BoxCorner& c : f.corners) {
            m.positions.push_back(static_cast<float>((c.x - 0.5) * w));
            m.positions.push_back(static_cast<float>(y0 + c.y * h));
            m.positions.push_back(static_cast<float>((c.z - 0.5) * d));
            m.uvs.push_back(c.u ? r.u1 : r.u0);
            m.uvs.push_back(c.v ? r.v1 : r.v0);
            m.colors.push_back(static_cast<float>(f.shade * tint.x));
            m.colors.push_back(static_cast<float>(f.shade * tint.y));
            m.colors.push_back(static_cast<float>(f.shade * tint.z));
            m.colors.push_back(1.0f);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
    }
    return platform::Mesh::make(std::move(m));
}

}  // namespace tv
