#include "platform/mesh.hpp"

#include <stdexcept>
#include <string>

namespace tv::platform {

Mesh::Mesh(MeshData data, Primitive primitive) : data_(std::move(data)), primitive_(primitive) {
    const std::size_t n = data_.vertex_count();
    auto fail = [](const std::string& why) { throw std::invalid_argument("bad mesh: " + why); };
    if (data_.positions.size() % 3 != 0) fail("positions are not triples");
    if (!data_.uvs.empty() && data_.uvs.size() != n * 2) fail("uv column has the wrong length");
    if (!data_.normals.empty() && data_.normals.size() != n * 3) fail("normal column has the wrong length");
    if (!data_.colors.empty() && data_.colors.size() != n * 4) fail("colour column has the wrong length");
    const std::size_t per = primitive == Primitive::Triangles ? 3 : 2;
    if (data_.indices.size() % per != 0) fail("index count is not a multiple of the primitive size");
    for (std::uint32_t i : data_.indices)
        if (i >= n) fail("index " + std::to_string(i) + " out of range");
}

std::shared_ptr<const Mesh> Mesh::make(MeshData data, Primitive primitive) {
    return std::make_shared<const Mesh>(std::move(data), primitive);
}

std::vector<float> Mesh::interleaved() const {
    const std::size_t n = vertex_count();
    std::vector<float> out(n * STRIDE);
    for (std::size_t v = 0; v < n; ++v) {
        float* o = out.data() + v * STRIDE;
        for (int k = 0; k < 3; ++k) o[k] = data_.positions[v * 3 + k];
        for (int k = 0; k < 2; ++k) o[3 + k] = data_.uvs.empty() ? 0.0f : data_.uvs[v * 2 + k];
        for (int k = 0; k < 3; ++k) o[5 + k] = data_.normals.empty() ? 0.0f : data_.normals[v * 3 + k];
        for (int k = 0; k < 4; ++k) o[8 + k] = data_.colors.empty() ? 1.0f : data_.colors[v * 4 + k];
    }
    return out;
}

MeshData quad_data(const glm::vec4& r, const Color& c) {
    MeshData d;
    d.positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    d.uvs = {r.x, r.y, r.z, r.y, r.z, r.w, r.x, r.w};
    d.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    for (int i = 0; i < 4; ++i) d.colors.insert(d.colors.end(), {c.r, c.g, c.b, c.a});
    d.indices = {0, 1, 2, 0, 2, 3};
    return d;
}

std::shared_ptr<const Mesh> quad_mesh(const glm::vec4& uv_rect, const Color& color) {
    return Mesh::make(quad_data(uv_rect, color));
}

std::shared_ptr<const Mesh> quad_outline_mesh(const Color& color) {
    MeshData d = quad_data({0.0f, 0.0f, 1.0f, 1.0f}, color);
    d.indices = {0, 1, 1, 2, 2, 3, 3, 0};
    return Mesh::make(std::move(d), Primitive::Lines);
}

}  // namespace tv::platform
