#pragma once
// Static meshes: plain vertex arrays until the first draw. One mesh may be the model of many
// entities (hold it by std::shared_ptr<const Mesh>); its GPU buffers live as long as the mesh.
// A mesh made with Keep::until_uploaded lets its arrays go once a drawing backend holds its GPU
// copy (big meshes that nobody reads back, such as terrain); its counts and bounds stay. The one
// owner of a mesh may replace its arrays (a text label whose text changes); the GPU copy follows
// at the next draw, in the buffers it already has.

#include "platform/gpu.hpp"
#include "platform/math.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace tv::platform {

struct MeshData {
    std::vector<float> positions;         // 3 floats per vertex
    std::vector<std::uint32_t> indices;   // 3 per triangle, or 2 per line
    std::vector<float> uvs;               // 2 per vertex, or empty (all 0)
    std::vector<float> normals;           // 3 per vertex, or empty (all 0); chunk meshes: sky, block, 0
    std::vector<float> colors;            // 4 per vertex (may exceed 1), or empty (all white)
    // Optional parts, in index order: part k is indices [part_ends[k - 1], part_ends[k]) (the
    // first from 0), the last ending at indices.size(); at most MAX_PARTS. Empty: one part. An
    // entity may show only some parts of its mesh (Entity::set_shown_parts).
    std::vector<std::uint32_t> part_ends;
    static constexpr std::size_t MAX_PARTS = 8;

    std::size_t vertex_count() const { return positions.size() / 3; }
};

enum class Primitive { Triangles, Lines };

// The floats per vertex a GPU copy of a mesh needs for each column, besides the 3 of the
// position. What a column always holds at its default is left out: an empty column (uv and
// normal (0, 0, 0), colour white), a third normal component that is always 0 (chunk meshes carry
// light in the first two) and a colour alpha that is always 1. The renderer feeds those
// defaults, so every vertex reads exactly what the arrays say.
struct VertexLayout {
    int uv = 2;      // 0 or 2
    int normal = 3;  // 0, 2 or 3
    int colour = 4;  // 0, 3 or 4
    constexpr int stride() const { return 3 + uv + normal + colour; }
    bool operator==(const VertexLayout&) const = default;
};

// An axis-aligned box around a mesh's positions (all zero for a mesh without vertices).
struct Bounds {
    glm::vec3 lo{0.0f};
    glm::vec3 hi{0.0f};
    glm::vec3 centre() const { return (lo + hi) * 0.5f; }
};

class Mesh {
public:
    // Whether the arrays stay readable through data() after a backend uploaded the mesh.
    enum class Keep { always, until_uploaded };

    // Throws std::invalid_argument when the columns do not fit together or an index is out of range.
    explicit Mesh(MeshData data, Primitive primitive = Primitive::Triangles, Keep keep = Keep::always);
    static std::shared_ptr<const Mesh> make(MeshData data, Primitive primitive = Primitive::Triangles,
                                            Keep keep = Keep::always);

    // Takes the arrays of `data` and hands the old ones back in it (so an owner that refills one
    // MeshData allocates nothing once both have grown), and counts a new version. Throws like
    // the constructor, leaving both as they were.
    void replace(MeshData& data);
    // Starts at 0; every replace adds one. A backend's GPU copy is current when it has the same.
    std::uint64_t version() const { return version_; }

    // The arrays; empty (but for the part ends) once a Keep::until_uploaded mesh was uploaded.
    const MeshData& data() const { return data_; }
    bool has_data() const { return !released_; }
    // A Keep::until_uploaded mesh that still holds its arrays: uploading it frees them.
    bool awaits_upload() const { return keep_ == Keep::until_uploaded && !released_; }
    Primitive primitive() const { return primitive_; }
    std::size_t vertex_count() const { return vertices_; }
    std::size_t index_count() const { return indices_; }
    const Bounds& bounds() const { return bounds_; }
    // The index ends of its parts (see MeshData::part_ends), kept when the arrays are let go,
    // and the parts that hold at least one primitive, bit k for part k.
    const std::vector<std::uint32_t>& part_ends() const { return data_.part_ends; }
    std::uint32_t filled_parts() const { return filled_parts_; }
    // The columns its GPU copy needs (see VertexLayout).
    const VertexLayout& layout() const { return layout_; }

    // One interleaved vertex stream: position 3, uv 2, normal 3, colour 4; missing columns filled
    // with zeros (uv, normal) and white (colour). Empty once the arrays were let go.
    static constexpr int STRIDE = 12;
    static_assert(VertexLayout{}.stride() == STRIDE);
    std::vector<float> interleaved() const;
    // Appends the same stream with every position moved by `world` (the other columns as they
    // are) to `vertices`, and the indices, offset past the vertices already there, to `indices`:
    // several meshes drawn as one. Nothing for a mesh whose arrays were let go.
    void append_interleaved(const glm::mat4& world, std::vector<float>& vertices,
                            std::vector<std::uint32_t>& indices) const;
    // The vertices as layout() packs them: position, then each column it keeps, in that order.
    std::vector<float> packed() const;
    // Vertices first .. first + count - 1 packed the same way into `out`, which has room for
    // count x layout().stride() floats.
    void pack(std::size_t first, std::size_t count, float* out) const;

    GpuSlot& gpu() const { return gpu_; }
    // A backend calls this once its GPU copy exists: a Keep::until_uploaded mesh frees its arrays.
    void uploaded() const;

private:
    // Counts, bounds and layout of `data_`.
    void measure();

    mutable MeshData data_;
    Primitive primitive_;
    Keep keep_;
    mutable bool released_ = false;
    std::uint8_t filled_parts_ = 0;
    std::uint64_t version_ = 0;
    std::size_t vertices_ = 0;
    std::size_t indices_ = 0;
    Bounds bounds_;
    VertexLayout layout_;
    mutable GpuSlot gpu_;
};

// The unit quad (-0.5..0.5 in x and y at z 0) with corners bottom-left, bottom-right, top-right,
// top-left, texture rectangle (u0, v0, u1, v1) on them in that order, triangles (0, 1, 2) and
// (0, 2, 3), normal (0, 0, -1) and one colour.
MeshData quad_data(const glm::vec4& uv_rect = {0.0f, 0.0f, 1.0f, 1.0f}, const Color& color = WHITE);
std::shared_ptr<const Mesh> quad_mesh(const glm::vec4& uv_rect = {0.0f, 0.0f, 1.0f, 1.0f},
                                      const Color& color = WHITE);
// The outline of the unit quad as four lines.
std::shared_ptr<const Mesh> quad_outline_mesh(const Color& color = WHITE);

}  // namespace tv::platform
