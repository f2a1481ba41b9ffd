#pragma once
// Scene entities. An entity is created with spawn<T>(args...) while an App exists; it joins the
// scene under the 3-D root (a Text label under the overlay), is updated every frame in creation
// order while it and all its ancestors are enabled, and stays alive until destroy() (and until
// the last std::shared_ptr to it is dropped). destroy() takes effect at the end of the frame; it
// destroys the entity's children too and may be called any number of times, from anywhere.

#include "platform/font.hpp"
#include "platform/math.hpp"
#include "platform/mesh.hpp"
#include "platform/scene.hpp"
#include "platform/shader.hpp"
#include "platform/texture.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::platform {

class Scene;

// An axis-aligned box in the entity's own frame; the default is the unit quad or cube.
struct Box {
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
};

class Entity : public std::enable_shared_from_this<Entity> {
public:
    Entity();  // throws std::logic_error when no App exists
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Per-frame hooks; `input` returns true to keep the key from the entities after it.
    virtual void update(double dt) { (void)dt; }
    virtual bool input(std::string_view key) {
        (void)key;
        return false;
    }

    // --- tree ---
    // Keeps the local transform. Throws std::invalid_argument for a parent inside this subtree.
    void set_parent(Entity& parent);
    Entity* parent() const { return parent_; }
    const std::vector<Entity*>& children() const { return children_; }
    bool in_overlay() const;

    // --- transform (local to the parent) ---
    void set_position(const glm::vec3& p) { position_ = p; }
    const glm::vec3& position() const { return position_; }
    // (pitch, yaw, roll) in degrees; see math.hpp for the signs.
    void set_rotation(const glm::vec3& pitch_yaw_roll) { rotation_ = pitch_yaw_roll; }
    const glm::vec3& rotation() const { return rotation_; }
    void set_scale(const glm::vec3& s) { scale_ = s; }
    void set_scale(float s) { scale_ = glm::vec3(s); }
    const glm::vec3& scale() const { return scale_; }

    glm::mat4 local_matrix() const;
    glm::mat4 world_matrix() const;
    glm::vec3 world_position() const;
    glm::vec3 forward() const;  // world direction of local +z

    // Turns local +z towards a world point (pitch and yaw; roll 0).
    void look_at(const glm::vec3& target);
    // Turns the entity's front, the side that quads with normal (0, 0, -1) show, towards a world
    // point: local +z then points away from it. Sprites and billboards use this.
    void face(const glm::vec3& viewer);
    // The same about the vertical axis only (yaw), pitch and roll unchanged.
    void face_yaw(const glm::vec3& viewer);

    // --- look ---
    void set_color(const Color& c) { color_ = c; }
    const Color& color() const { return color_; }
    void set_texture(std::shared_ptr<const Texture> t) { texture_ = std::move(t); }
    const std::shared_ptr<const Texture>& texture() const { return texture_; }
    void set_model(std::shared_ptr<const Mesh> m) { model_ = std::move(m); }
    const std::shared_ptr<const Mesh>& model() const { return model_; }
    // nullptr draws with Shader::unlit().
    void set_shader(std::shared_ptr<const Shader> s) { shader_ = std::move(s); }
    const std::shared_ptr<const Shader>& shader() const { return shader_; }
    void set_two_sided(bool on) { two_sided_ = on; }
    bool two_sided() const { return two_sided_; }
    void set_line_width(float pixels) { line_width_ = pixels; }  // for line meshes
    float line_width() const { return line_width_; }
    // Where the 3-D pass draws it (see DrawBin): with the first ones, in tree order, unless set.
    void set_draw_bin(DrawBin bin) { bin_ = bin; }
    DrawBin draw_bin() const { return bin_; }
    // Lets a backend draw it in one call with the other batched entities of the same shader,
    // texture, colour, sidedness and parent (which share every shader input), its mesh moved
    // into world space on the CPU: for many small meshes, such as particles. A batched entity
    // that sets shader inputs of its own is drawn alone.
    void set_batched(bool on) { batched_ = on; }
    bool batched() const { return batched_; }
    // Which parts of its mesh are drawn (bit k for part k; see MeshData::part_ends): all unless set.
    // A mesh without parts is one part, bit 0.
    void set_shown_parts(std::uint32_t mask) { shown_parts_ = static_cast<std::uint8_t>(mask); }
    std::uint32_t shown_parts() const { return shown_parts_; }

    // --- visibility ---
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Enabled with every ancestor, attached to a root and not destroyed: drawn, updated, hoverable.
    bool visible() const;

    // --- named shader inputs, inherited by descendants ---
    void set_shader_input(std::string_view name, const ShaderValue& value);
    void clear_shader_input(std::string_view name);
    // The value set on this entity or the nearest ancestor that set it.
    const ShaderValue* find_shader_input(std::string_view name) const;
    bool has_own_shader_inputs() const { return !inputs_.empty(); }

    // --- picking and input ---
    void set_collider(std::optional<Box> box) { collider_ = box; }
    const std::optional<Box>& collider() const { return collider_; }
    void set_ignore_input(bool on) { ignore_input_ = on; }
    bool ignores_input() const { return ignore_input_; }
    // A click action for overlay buttons; the engine never calls it itself.
    std::function<void()> on_click;

    // --- life ---
    void destroy();
    bool destroyed() const { return destroyed_; }
    std::uint64_t serial() const { return serial_; }  // creation order
    Scene* scene() const { return scene_; }

protected:
    struct RootTag {};
    Entity(RootTag, Scene& scene);

private:
    friend class Scene;
    void detach_from_parent();
    void mark_destroyed();

    Scene* scene_ = nullptr;
    std::uint64_t serial_ = 0;
    bool is_root_ = false;
    Entity* parent_ = nullptr;
    std::vector<Entity*> children_;

    glm::vec3 position_{0.0f};
    glm::vec3 rotation_{0.0f};
    glm::vec3 scale_{1.0f};
    Color color_ = WHITE;
    std::shared_ptr<const Texture> texture_;
    std::shared_ptr<const Mesh> model_;
    std::shared_ptr<const Shader> shader_;
    bool two_sided_ = false;
    bool batched_ = false;
    DrawBin bin_ = DrawBin::tree;
    std::uint8_t shown_parts_ = 0xFF;  // MeshData::MAX_PARTS bits
    float line_width_ = 1.0f;
    bool enabled_ = true;
    bool destroyed_ = false;
    bool ignore_input_ = false;
    std::optional<Box> collider_;
    std::vector<std::pair<std::string, ShaderValue>> inputs_;
};

// Creates an entity, adds it to the current scene and keeps it alive until it is destroyed.
template <class T, class... Args>
std::shared_ptr<T> spawn(Args&&... args);

// The value a draw of `entity` with `shader` uses for input `name`: the entity's or an
// ancestor's, else the shader's default, else the engine default; nullopt when none exists.
std::optional<ShaderValue> resolve_shader_input(const Entity& entity, const Shader* shader, std::string_view name);

// A text label on the overlay. Its position is the anchor, its scale the text scale (line pitch
// 0.025 x scale), its colour the text colour and its roll turns it about the anchor. A label
// whose text changes keeps its memory: it allocates nothing once it has held as long a text with
// as many lines.
class Text : public Entity {
public:
    explicit Text(std::string text = {}, glm::vec2 origin = {0.0f, 0.0f});

    void set_text(std::string_view text);
    const std::string& text() const { return text_; }
    void set_origin(glm::vec2 origin);
    glm::vec2 origin() const { return origin_; }
    // Lines wrapped to this width in label units (see layout_text); 0, the default, wraps none.
    // text() stays the text as it was set.
    void set_wrap_width(float width);
    float wrap_width() const { return wrap_; }

    // The layout in label units (scale 1, anchor at 0).
    const TextLayout& layout() const { return layout_; }
    // The block's box (x0, y0, x1, y1) in the parent's frame, ignoring rotation.
    glm::vec4 bounds() const;

private:
    void rebuild();
    std::string text_;
    glm::vec2 origin_;
    float wrap_ = 0.0f;
    TextLayout layout_;
    std::shared_ptr<Mesh> mesh_;  // its own glyph quads, replaced when the text changes
    MeshData spare_;              // the arrays the mesh held before, refilled at the next change
};

}  // namespace tv::platform

#include "platform/scene.hpp"

namespace tv::platform {

template <class T, class... Args>
std::shared_ptr<T> spawn(Args&&... args) {
    auto e = std::make_shared<T>(std::forward<Args>(args)...);
    if (e->scene()) e->scene()->adopt(e);
    return e;
}

}  // namespace tv::platform
