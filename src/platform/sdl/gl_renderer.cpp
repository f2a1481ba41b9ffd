#include "platform/sdl/gl_renderer.hpp"

#include "platform/entity.hpp"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform::sdl {

// Objects whose CPU side went away wait here until the next draw deletes them.
struct GlRenderer::Shared {
    std::mutex mutex;
    std::vector<GLuint> buffers, textures, programs;
    std::size_t live = 0;
};

namespace {

using SharedPtr = std::shared_ptr<GlRenderer::Shared>;

struct GlMesh : GpuObject {
    std::weak_ptr<GlRenderer::Shared> owner;
    GLuint vbo = 0, ibo = 0;
    GLsizeiptr vbo_bytes = 0, ibo_bytes = 0;  // what the buffers hold room for
    std::uint64_t version = 0;                // the mesh's version they hold
    GLsizei count = 0;
    GLenum mode = GL_TRIANGLES;
    GLenum index_type = GL_UNSIGNED_INT;  // 16-bit indices where the vertices allow
    VertexLayout layout;
    ~GlMesh() override {
        if (auto s = owner.lock()) {
            std::lock_guard lock(s->mutex);
            s->buffers.push_back(vbo);
            s->buffers.push_back(ibo);
        }
    }
};

struct GlTexture : GpuObject {
    std::weak_ptr<GlRenderer::Shared> owner;
    GLuint id = 0;
    ~GlTexture() override {
        if (auto s = owner.lock()) {
            std::lock_guard lock(s->mutex);
            s->textures.push_back(id);
        }
    }
};

struct GlProgram : GpuObject {
    std::weak_ptr<GlRenderer::Shared> owner;
    GLuint id = 0;
    bool ok = false;
    std::string error;      // why it is not ok: the first line of the driver's log
    bool reported = false;  // that error has been written to the error stream
    GLint mvp = -1, model_view = -1, texture = -1, color_scale = -1;
    struct Input {
        std::string name;
        GLint location;
        GLenum type;
    };
    std::vector<Input> inputs;
    ~GlProgram() override {
        if (auto s = owner.lock()) {
            std::lock_guard lock(s->mutex);
            s->programs.push_back(id);
        }
    }
};

template <class T>
T* cached(GpuSlot& slot, const SharedPtr& shared) {
    auto* obj = dynamic_cast<T*>(slot.object.get());
    if (obj && obj->owner.lock() == shared) return obj;
    return nullptr;
}

// The first non-blank line of a driver's log, cut to a readable length.
std::string first_line(const char* log) {
    std::string_view s(log);
    while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ')) s.remove_prefix(1);
    s = s.substr(0, std::min(s.find_first_of("\r\n"), std::size_t{200}));
    return s.empty() ? std::string("no reason given") : std::string(s);
}

GLuint compile(GLenum kind, const std::string& src, std::string& error) {
    GLuint sh = glCreateShader(kind);
    const char* text = src.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        if (error.empty()) error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                   " shader does not compile: " + first_line(log);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

GlProgram& program_of(const Shader& shader, const SharedPtr& shared) {
    if (auto* p = cached<GlProgram>(shader.gpu(), shared)) return *p;
    auto prog = std::make_unique<GlProgram>();
    prog->owner = shared;
    prog->id = glCreateProgram();
    {
        std::lock_guard lock(shared->mutex);
        ++shared->live;
    }
    const GLuint vs = compile(GL_VERTEX_SHADER, shader.vertex_source(), prog->error);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, shader.fragment_source(), prog->error);
    if (vs && fs) {
        glAttachShader(prog->id, vs);
        glAttachShader(prog->id, fs);
        glBindAttribLocation(prog->id, 0, "a_position");
        glBindAttribLocation(prog->id, 1, "a_uv");
        glBindAttribLocation(prog->id, 2, "a_normal");
        glBindAttribLocation(prog->id, 3, "a_color");
        glLinkProgram(prog->id);
        GLint linked = 0;
        glGetProgramiv(prog->id, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[2048] = {};
            glGetProgramInfoLog(prog->id, sizeof log, nullptr, log);
            prog->error = "the program does not link: " + first_line(log);
        }
        prog->ok = linked != 0;
    }
    if (vs && fs) {
        glDetachShader(prog->id, vs);
        glDetachShader(prog->id, fs);
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (prog->ok) {
        prog->mvp = glGetUniformLocation(prog->id, "u_mvp");
        prog->model_view = glGetUniformLocation(prog->id, "u_model_view");
        prog->texture = glGetUniformLocation(prog->id, "u_texture");
        prog->color_scale = glGetUniformLocation(prog->id, "u_color_scale");
        GLint count = 0;
        glGetProgramiv(prog->id, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(prog->id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
            const std::string n(name);
            if (n.rfind("u_", 0) == 0 || n.rfind("gl_", 0) == 0) continue;
            if (type != GL_FLOAT && type != GL_FLOAT_VEC2 && type != GL_FLOAT_VEC3 && type != GL_FLOAT_VEC4) continue;
            prog->inputs.push_back({n, glGetUniformLocation(prog->id, name), type});
        }
    }
    GlProgram& ref = *prog;
    shader.gpu().object = std::move(prog);
    return ref;
}

// Room for packing vertices and indices on their way to the GPU, a piece at a time, so that a
// big mesh needs no copy of its own size.
struct UploadScratch {
    static constexpr std::size_t VERTICES = 512;  // per piece
    static constexpr std::size_t INDICES = 4096;  // per piece
    std::array<float, VERTICES * Mesh::STRIDE> vertices;
    std::array<std::uint16_t, INDICES> idx16;
};

// Makes the bound buffer `target` hold `bytes`: in the room it has when that is enough, else in
// new storage of exactly that size.
void size_buffer(GLenum target, GLsizeiptr& room, GLsizeiptr bytes) {
    if (bytes <= room && room > 0) return;
    glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    room = bytes;
}

// The GPU copy of a mesh, made at its first draw and brought up to date when the mesh's arrays
// were replaced since; nullptr for a mesh whose arrays were let go before this renderer saw it.
GlMesh* mesh_of(const Mesh& mesh, const SharedPtr& shared, UploadScratch& scratch) {
    GlMesh* gm = cached<GlMesh>(mesh.gpu(), shared);
    if (gm && gm->version == mesh.version()) return gm;
    if (!mesh.has_data()) return gm;
    if (!gm) {
        auto made = std::make_unique<GlMesh>();
        made->owner = shared;
        glGenBuffers(1, &made->vbo);
        glGenBuffers(1, &made->ibo);
        {
            std::lock_guard lock(shared->mutex);
            shared->live += 2;
        }
        gm = made.get();
        mesh.gpu().object = std::move(made);
    }
    const std::size_t n = mesh.vertex_count();
    const std::size_t stride = static_cast<std::size_t>(mesh.layout().stride()) * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, gm->vbo);
    size_buffer(GL_ARRAY_BUFFER, gm->vbo_bytes, static_cast<GLsizeiptr>(n * stride));
    for (std::size_t v = 0; v < n; v += UploadScratch::VERTICES) {
        const std::size_t k = std::min(UploadScratch::VERTICES, n - v);
        mesh.pack(v, k, scratch.vertices.data());
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(v * stride), static_cast<GLsizeiptr>(k * stride),
                        scratch.vertices.data());
    }
    const auto& idx = mesh.data().indices;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm->ibo);
    if (n <= 65536) {
        size_buffer(GL_ELEMENT_ARRAY_BUFFER, gm->ibo_bytes, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint16_t)));
        for (std::size_t i = 0; i < idx.size(); i += UploadScratch::INDICES) {
            const std::size_t k = std::min(UploadScratch::INDICES, idx.size() - i);
            std::copy_n(idx.begin() + static_cast<std::ptrdiff_t>(i), k, scratch.idx16.begin());
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(i * sizeof(std::uint16_t)),
                            static_cast<GLsizeiptr>(k * sizeof(std::uint16_t)), scratch.idx16.data());
        }
        gm->index_type = GL_UNSIGNED_SHORT;
    } else {
        size_buffer(GL_ELEMENT_ARRAY_BUFFER, gm->ibo_bytes, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)));
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)),
                        idx.data());
        gm->index_type = GL_UNSIGNED_INT;
    }
    gm->count = static_cast<GLsizei>(idx.size());
    gm->mode = mesh.primitive() == Primitive::Lines ? GL_LINES : GL_TRIANGLES;
    gm->layout = mesh.layout();
    gm->version = mesh.version();
    mesh.uploaded();
    return gm;
}

GLuint texture_of(const Texture& tex, const SharedPtr& shared) {
    if (auto* t = cached<GlTexture>(tex.gpu(), shared)) return t->id;
    auto gt = std::make_unique<GlTexture>();
    gt->owner = shared;
    glGenTextures(1, &gt->id);
    {
        std::lock_guard lock(shared->mutex);
        ++shared->live;
    }
    glBindTexture(GL_TEXTURE_2D, gt->id);
    const GLint filter = tex.smooth() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<std::uint8_t> rows = tex.upload_rows();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex.width(), tex.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.empty() ? nullptr : rows.data());
    const GLuint id = gt->id;
    tex.gpu().object = std::move(gt);
    return id;
}

void set_input(const GlProgram::Input& in, const ShaderValue& v) {
    const glm::vec4 x = shader_value_vec4(v);
    // A single float fills every component of a vector input.
    const glm::vec4 f = shader_value_size(v) == 1 ? glm::vec4(x.x) : x;
    switch (in.type) {
        case GL_FLOAT: glUniform1f(in.location, f.x); break;
        case GL_FLOAT_VEC2: glUniform2f(in.location, f.x, f.y); break;
        case GL_FLOAT_VEC3: glUniform3f(in.location, f.x, f.y, f.z); break;
        case GL_FLOAT_VEC4: glUniform4f(in.location, f.x, f.y, f.z, shader_value_size(v) == 3 ? 1.0f : f.w); break;
        default: break;
    }
}

}  // namespace

// What one frame's drawing works in, kept from frame to frame so that it allocates nothing
// once grown: the draw list, which of its entries went into a batch, the batch's vertices
// and indices with the stream buffers they are sent through, and the packing room for uploads.
struct GlRenderer::Frame {
    std::vector<DrawItem> items;
    std::vector<char> batched;
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    GLuint vbo = 0, ibo = 0;
    UploadScratch upload;
    std::vector<const Mesh*> unseen;  // meshes out of view that await their upload
    bool inside_closed = false;       // the camera's, for the 3-D pass
};

GlRenderer::GlRenderer() : shared_(std::make_shared<Shared>()), frame_(std::make_unique<Frame>()) {}

GlRenderer::~GlRenderer() {
    // The context is still current: delete everything whose CPU side already went away. GPU
    // copies of objects that outlive us are dropped with the context.
    std::lock_guard lock(shared_->mutex);
    if (!shared_->buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(shared_->buffers.size()), shared_->buffers.data());
    if (!shared_->textures.empty()) glDeleteTextures(static_cast<GLsizei>(shared_->textures.size()), shared_->textures.data());
    for (GLuint p : shared_->programs) glDeleteProgram(p);
    if (frame_->vbo) glDeleteBuffers(1, &frame_->vbo);
    if (frame_->ibo) glDeleteBuffers(1, &frame_->ibo);
}

std::size_t GlRenderer::live_objects() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->live - shared_->buffers.size() - shared_->textures.size() - shared_->programs.size();
}

void GlRenderer::draw(const Scene& scene, const glm::vec3& bg, glm::ivec2 viewport, float aspect) {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(shared_->buffers.size()), shared_->buffers.data());
        if (!shared_->textures.empty()) glDeleteTextures(static_cast<GLsizei>(shared_->textures.size()), shared_->textures.data());
        for (GLuint p : shared_->programs) glDeleteProgram(p);
        shared_->live -= shared_->buffers.size() + shared_->textures.size() + shared_->programs.size();
        shared_->buffers.clear();
        shared_->textures.clear();
        shared_->programs.clear();
    }
    glViewport(0, 0, viewport.x, viewport.y);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Faces whose corners run clockwise on screen are fronts: in this left-handed frame that is
    // the side a face's (v1 - v0) x (v2 - v0) points to.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const Camera& cam = scene.camera();
    scene.draw_list_3d(frame_->items, aspect, &frame_->unseen);
    // Meshes out of view are uploaded all the same, so that they let their arrays go.
    for (const Mesh* m : frame_->unseen) mesh_of(*m, shared_, frame_->upload);
    frame_->inside_closed = cam.inside_closed;
    draw_items(cam.projection(aspect), cam.view(), false);
    frame_->inside_closed = false;

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    const glm::mat4 ortho = glm::orthoLH_NO(-aspect * 0.5f, aspect * 0.5f, -0.5f, 0.5f, -100.0f, 100.0f);
    scene.draw_list_overlay(frame_->items);
    draw_items(ortho, glm::mat4(1.0f), true);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

namespace {

const Shader& shader_of(const Entity& e) { return e.shader() ? *e.shader() : *Shader::unlit(); }

// The four attributes of the bound vertex buffer, packed as `layout` says. An attribute the
// buffer leaves out reads its default (uv and normal 0, colour white), and one given with fewer
// components gets the rest from (0, 0, 0, 1): a normal's z 0, a colour's alpha 1.
void point_attributes(const VertexLayout& layout) {
    const GLsizei stride = layout.stride() * static_cast<GLsizei>(sizeof(float));
    const int sizes[4] = {3, layout.uv, layout.normal, layout.colour};
    static constexpr float DEFAULTS[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    std::size_t offset = 0;
    for (GLuint a = 0; a < 4; ++a) {
        if (sizes[a] == 0) {
            glDisableVertexAttribArray(a);
            glVertexAttrib4fv(a, DEFAULTS[a]);
            continue;
        }
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += static_cast<std::size_t>(sizes[a]) * sizeof(float);
    }
}

// Whether two batched draws may share one call: the same program, texture, colour and sides,
// and the same parent, so that every shader input resolves alike.
bool same_batch(const DrawItem& a, const DrawItem& b) {
    const Entity& x = *a.entity;
    const Entity& y = *b.entity;
    return &shader_of(x) == &shader_of(y) && x.texture() == y.texture() && a.color == b.color &&
           x.two_sided() == y.two_sided() && x.parent() == y.parent();
}

bool batchable(const DrawItem& d, bool overlay) {
    const Entity& e = *d.entity;
    return !overlay && e.batched() && !e.has_own_shader_inputs() && e.model()->primitive() == Primitive::Triangles &&
           e.model()->has_data();
}

void bind_state(const DrawItem& item, const glm::mat4& mvp, const glm::mat4& mv, bool overlay, bool inside_closed,
                GlProgram& prog, const SharedPtr& shared) {
    static const auto white = std::make_shared<const Texture>(Image(1, 1, Rgba8{255, 255, 255, 255}));
    const Entity& e = *item.entity;
    const Shader& shader = shader_of(e);
    glUseProgram(prog.id);
    if (prog.mvp >= 0) glUniformMatrix4fv(prog.mvp, 1, GL_FALSE, glm::value_ptr(mvp));
    if (prog.model_view >= 0) glUniformMatrix4fv(prog.model_view, 1, GL_FALSE, glm::value_ptr(mv));
    if (prog.color_scale >= 0) glUniform4fv(prog.color_scale, 1, glm::value_ptr(item.color));
    if (prog.texture >= 0) glUniform1i(prog.texture, 0);
    for (const auto& in : prog.inputs)
        if (auto v = resolve_shader_input(e, &shader, in.name)) set_input(in, *v);
    glBindTexture(GL_TEXTURE_2D, texture_of(e.texture() ? *e.texture() : *white, shared));
    if (overlay || e.two_sided() || (inside_closed && e.draw_bin() == DrawBin::opaque)) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    if (shader.alpha() == Shader::Alpha::opaque) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
}

// The mesh's shown parts, each run of neighbouring ones in one call.
void draw_shown_parts(const GlMesh& gm, const Mesh& mesh, std::uint32_t shown) {
    const std::vector<std::uint32_t>& ends = mesh.part_ends();
    const std::uint32_t all = ends.empty() ? 1u : static_cast<std::uint32_t>((std::uint64_t{1} << ends.size()) - 1);
    if (ends.empty() || (shown & all) == all) {
        glDrawElements(gm.mode, gm.count, gm.index_type, nullptr);
        return;
    }
    const std::size_t index_bytes = gm.index_type == GL_UNSIGNED_SHORT ? 2 : 4;
    std::uint32_t run_begin = 0, begin = 0;
    bool in_run = false;
    for (std::size_t k = 0; k <= ends.size(); ++k) {
        const bool shows = k < ends.size() && (shown >> k & 1u) != 0;
        if (shows && !in_run) run_begin = begin;
        if (!shows && in_run && begin > run_begin)
            glDrawElements(gm.mode, static_cast<GLsizei>(begin - run_begin), gm.index_type,
                           reinterpret_cast<const void*>(run_begin * index_bytes));
        in_run = shows;
        if (k < ends.size()) begin = ends[k];
    }
}

}  // namespace

void GlRenderer::draw_items(const glm::mat4& proj, const glm::mat4& view, bool overlay) {
    Frame& f = *frame_;
    const std::vector<DrawItem>& items = f.items;
    f.batched.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (f.batched[i]) continue;
        const DrawItem& item = items[i];
        const Entity& e = *item.entity;
        GlProgram& prog = program_of(shader_of(e), shared_);
        if (!prog.ok) {
            if (!prog.reported)
                std::fprintf(stderr, "shader %s: %s\n", shader_of(e).name().c_str(), prog.error.c_str());
            prog.reported = true;
            continue;
        }
        const Mesh& mesh = *e.model();
        if (mesh.index_count() == 0) continue;

        if (batchable(item, overlay)) {
            // This draw and every later one that fits with it, moved into world space here.
            f.vertices.clear();
            f.indices.clear();
            for (std::size_t j = i; j < items.size(); ++j) {
                if (f.batched[j] || !batchable(items[j], overlay) || !same_batch(item, items[j])) continue;
                f.batched[j] = 1;
                items[j].entity->model()->append_interleaved(items[j].world, f.vertices, f.indices);
            }
            bind_state(item, proj * view, view, overlay, f.inside_closed, prog, shared_);
            if (!f.vbo) glGenBuffers(1, &f.vbo);
            if (!f.ibo) glGenBuffers(1, &f.ibo);
            glBindBuffer(GL_ARRAY_BUFFER, f.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(f.vertices.size() * sizeof(float)), f.vertices.data(),
                         GL_STREAM_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, f.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(f.indices.size() * sizeof(std::uint32_t)),
                         f.indices.data(), GL_STREAM_DRAW);
            point_attributes(VertexLayout{});  // the whole interleaved stream
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(f.indices.size()), GL_UNSIGNED_INT, nullptr);
            continue;
        }

        GlMesh* gm = mesh_of(mesh, shared_, f.upload);
        if (!gm) continue;
        const glm::mat4 mv = view * item.world;
        bind_state(item, proj * mv, mv, overlay, f.inside_closed, prog, shared_);
        if (gm->mode == GL_LINES) glLineWidth(e.line_width());
        glBindBuffer(GL_ARRAY_BUFFER, gm->vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm->ibo);
        point_attributes(gm->layout);
        draw_shown_parts(*gm, mesh, e.shown_parts());
    }
}

std::optional<std::string> GlRenderer::prepare(const Shader& shader) {
    const GlProgram& prog = program_of(shader, shared_);
    if (prog.ok) return std::nullopt;
    return prog.error;
}

std::optional<Image> GlRenderer::read_frame(glm::ivec2 vp) const {
    if (vp.x <= 0 || vp.y <= 0) return std::nullopt;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(vp.x) * vp.y * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, vp.x, vp.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    Image img(vp.x, vp.y);
    auto out = img.bytes();
    const std::size_t row = static_cast<std::size_t>(vp.x) * 4;
    for (int y = 0; y < vp.y; ++y) {
        std::copy_n(px.data() + row * (vp.y - 1 - y), row, out.data() + row * y);
        for (std::size_t i = 3; i < row; i += 4) out[row * y + i] = 255;
    }
    return img;
}

}  // namespace tv::platform::sdl
