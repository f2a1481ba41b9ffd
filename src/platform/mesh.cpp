/*
 * Validates, measures and serves the vertex arrays of static meshes. Every new or replacing
 * MeshData first passes check, then measure derives the counts, bounding box, filled-part bits and
 * the trimmed VertexLayout that pack and packed follow; interleaved and append_interleaved write
 * the full twelve-float record instead. A Keep::until_uploaded mesh drops its arrays in uploaded,
 * after which both streams come out empty while the counts, bounds and part ends from measure
 * stay. quad_data and its two wrappers build the unit quad.
 */
#include "platform/mesh.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace tv::platform {

namespace {
// Throws std::invalid_argument when the columns of `d` do not fit together or an index is out of range.
void check(const MeshData& d, Primitive primitive) {
    // The vertex count comes from the positions, so every other column and every index is checked
    // against it.
    const std::size_t n = d.vertex_count();
    auto fail = [](const std::string& why) { throw std::invalid_argument("bad mesh: " + why); };
    if (d.positions.size() % 3 != 0) fail("positions are not triples");
    if (!d.uvs.empty() && d.uvs.size() != n * 2) fail("uv column has the wrong length");
    if (!d.normals.empty() && d.normals.size() != n * 3) fail("normal column has the wrong length");
    if (!d.colors.empty() && d.colors.size() != n * 4) fail("colour column has the wrong length");
    const std::size_t per = primitive == Primitive::Triangles ? 3 : 2;
    if (d.indices.size() % per != 0) fail("index count is not a multiple of the primitive size");
    for (std::uint32_t i : d.indices)
        if (i >= n) fail("index " + std::to_string(i) + " out of range");
    if (d.part_ends.empty()) return;
    if (d.part_ends.size() > MeshData::MAX_PARTS) fail("more than " + std::to_string(MeshData::MAX_PARTS) + " parts");
    // Equal neighbouring ends are allowed (an empty part); with 12 indices, ends {6, 6, 12} pass
    // while {6, 9} fails for not ending at 12.
    if (!std::is_sorted(d.part_ends.begin(), d.part_ends.end()) || d.part_ends.back() != d.indices.size())
        fail("parts do not end in order at the last index");
    // With triangles, an end of 7 fails because it splits a triangle.
    for (std::uint32_t e : d.part_ends)
        if (e % per != 0) fail("a part ends inside a primitive");
}
}  // namespace

Mesh::Mesh(MeshData data, Primitive primitive, Keep keep) : data_(std::move(data)), primitive_(primitive), keep_(keep) {
    // The check comes first because measure reads each column at v x width + k and would run past
    // a short one.
    check(data_, primitive_);
    measure();
}

void Mesh::measure() {
    const std::size_t n = data_.vertex_count();
    vertices_ = n;
    indices_ = data_.indices.size();
    // Whether component k of every vertex in `column` equals `value`; true for no vertices.
    auto all = [n](const std::vector<float>& column, int width, int k, float value) {
        for (std::size_t v = 0; v < n; ++v)
            if (column[v * width + k] != value) return false;
        return true;
    };
    layout_.uv = data_.uvs.empty() ? 0 : 2;
    // Empty normals give 0 floats, normals whose z is 0 everywhere give 2, others 3; colours
    // likewise drop alpha only when it is 1 everywhere.
    layout_.normal = data_.normals.empty() ? 0 : all(data_.normals, 3, 2, 0.0f) ? 2 : 3;
    layout_.colour = data_.colors.empty() ? 0 : all(data_.colors, 4, 3, 1.0f) ? 3 : 4;
    const std::vector<std::uint32_t>& ends = data_.part_ends;
    filled_parts_ = 0;
    if (ends.empty()) {
        // Without part ends the whole index list is part 0, filled when it has any index.
        filled_parts_ = indices_ > 0 ? 1u : 0u;
    } else {
        std::uint32_t begin = 0;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            // Ends {6, 6, 12} fill parts 0 and 2 but not 1, giving bits 0b101 = 5.
            if (ends[k] > begin) filled_parts_ |= static_cast<std::uint8_t>(1u << k);
            begin = ends[k];
        }
    }
    // Reset so that a mesh without vertices keeps the all-zero box.
    bounds_ = Bounds{};
    if (n > 0) {
        const float* p = data_.positions.data();
        bounds_.lo = bounds_.hi = glm::vec3(p[0], p[1], p[2]);
        for (std::size_t v = 1; v < n; ++v) {
            const glm::vec3 q(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
            bounds_.lo = glm::min(bounds_.lo, q);
            bounds_.hi = glm::max(bounds_.hi, q);
        }
    }
}

void Mesh::replace(MeshData& data) {
    check(data, primitive_);
    // Checking before the swap means a throw leaves both the mesh and `data` untouched; the swap
    // hands the old arrays back to the caller.
    std::swap(data_, data);
    // The new arrays stay readable until the next upload.
    released_ = false;
    measure();
    ++version_;
}

std::shared_ptr<const Mesh> Mesh::make(MeshData data, Primitive primitive, Keep keep) {
    return std::make_shared<const Mesh>(std::move(data), primitive, keep);
}

void Mesh::uploaded() const {
    if (keep_ != Keep::until_uploaded || released_) return;
    // The part ends are moved aside and put back because drawing still needs them once the rest is
    // freed.
    std::vector<std::uint32_t> parts = std::move(data_.part_ends);
    data_ = MeshData{};
    data_.part_ends = std::move(parts);  // still needed to draw
    released_ = true;
}

namespace {
// Writes vertex v of `d` into the interleaved record at `o`, its position as it stands.
void write_vertex(const MeshData& d, std::size_t v, float* o) {
    for (int k = 0; k < 3; ++k) o[k] = d.positions[v * 3 + k];
    // Missing columns get the defaults that VertexLayout leaves out: uv and normal 0, colour
    // white.
    for (int k = 0; k < 2; ++k) o[3 + k] = d.uvs.empty() ? 0.0f : d.uvs[v * 2 + k];
    for (int k = 0; k < 3; ++k) o[5 + k] = d.normals.empty() ? 0.0f : d.normals[v * 3 + k];
    for (int k = 0; k < 4; ++k) o[8 + k] = d.colors.empty() ? 1.0f : d.colors[v * 4 + k];
}
}  // namespace

std::vector<float> Mesh::interleaved() const {
    // Once the arrays were let go the stream is empty.
    const std::size_t n = released_ ? 0 : vertex_count();
    std::vector<float> out(n * STRIDE);
    for (std::size_t v = 0; v < n; ++v) write_vertex(data_, v, out.data() + v * STRIDE);
    return out;
}

std::vector<float> Mesh::packed() const {
    const std::size_t n = released_ ? 0 : vertex_count();
    // Sized by the trimmed stride, which pack fills exactly.
    std::vector<float> out(n * static_cast<std::size_t>(layout_.stride()));
    pack(0, n, out.data());
    return out;
}

void Mesh::pack(std::size_t first, std::size_t count, float* o) const {
    for (std::size_t v = first; v < first + count; ++v) {
        // copy_n returns the end of what it wrote, so `o` walks along the record; a 2-float normal
        // drops z and a 3-float colour drops alpha.
        o = std::copy_n(&data_.positions[v * 3], 3, o);
        if (layout_.uv) o = std::copy_n(&data_.uvs[v * 2], layout_.uv, o);
        if (layout_.normal) o = std::copy_n(&data_.normals[v * 3], layout_.normal, o);
        if (layout_.colour) o = std::copy_n(&data_.colors[v * 4], layout_.colour, o);
    }
}

void Mesh::append_interleaved(const glm::mat4& world, std::vector<float>& vertices,
                              std::vector<std::uint32_t>& indices) const {
    if (released_) return;
    const std::size_t n = vertex_count();
    // Indices are offset by the vertices already present: with 4 there, a quad's indices 0 to 3
    // become 4 to 7.
    const std::size_t first = vertices.size() / STRIDE;
    vertices.resize((first + n) * STRIDE);
    for (std::size_t v = 0; v < n; ++v) {
        float* o = vertices.data() + (first + v) * STRIDE;
        write_vertex(data_, v, o);
        // w = 1 so the translation of `world` applies; normals are left unmoved.
        const glm::vec4 p = world * glm::vec4(o[0], o[1], o[2], 1.0f);
        o[0] = p.x;
        o[1] = p.y;
        o[2] = p.z;
    }
    for (std::uint32_t i : data_.indices) indices.push_back(static_cast<std::uint32_t>(first) + i);
}

MeshData quad_data(const glm::vec4& r, const Color& c) {
    MeshData d;
    d.positions = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
    // The corners take (u0, v0), (u1, v0), (u1, v1), (u0, v1) in the order bottom-left,
    // bottom-right, top-right, top-left.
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
    // Four index pairs trace the edges in corner order and close back at corner 0; uvs, normals
    // and colours stay from quad_data.
    d.indices = {0, 1, 1, 2, 2, 3, 3, 0};
    return Mesh::make(std::move(d), Primitive::Lines);
}

}  // namespace tv::platform
