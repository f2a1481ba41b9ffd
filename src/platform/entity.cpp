/*
 * Keeps each entity in its scene's tree of raw parent and child pointers, works out world
 * transforms and orientations by walking up that tree, and looks up named shader inputs from the
 * entity outward through its ancestors. Construction enrolls the entity with the current scene and
 * hangs it under the scene root. Destruction withdraws it, unlinks it from its parent and orphans
 * its children. destroy() only marks the subtree and queues each serial with the scene. Text
 * labels lay out their string and keep one mesh that they refill whenever the text changes.
 */
#include "platform/entity.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tv::platform {

Entity::Entity() : scene_(Scene::current()) {
    // Without a current scene there is nothing to enroll with and no root to hang the entity
    // under.
    if (!scene_) throw std::logic_error("entities can only be made while an App exists");
    serial_ = scene_->enroll(this);
    parent_ = &scene_->root();
    parent_->children_.push_back(this);
}

// Roots get no serial, are never enrolled and have no parent; is_root_ makes the destructor,
// set_parent and destroy leave them alone.
Entity::Entity(RootTag, Scene& scene) : scene_(&scene), is_root_(true) {}

Entity::~Entity() {
    if (scene_ && !is_root_) scene_->withdraw(serial_);
    detach_from_parent();
    // Children are not destroyed with their parent but left parentless, so visible() is false for
    // them and world_matrix() uses their local matrix alone.
    for (Entity* c : children_) c->parent_ = nullptr;
}

void Entity::detach_from_parent() {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_ = nullptr;
}

void Entity::set_parent(Entity& parent) {
    if (is_root_) throw std::invalid_argument("a root has no parent");
    if (!scene_ || destroyed_ || !parent.scene_) return;  // either side already let go
    if (parent.scene_ != scene_) throw std::invalid_argument("parent belongs to another scene");
    // Walking up from the new parent meets this entity exactly when the parent lies inside this
    // subtree, where linking would close a cycle.
    for (const Entity* p = &parent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("an entity cannot be its own ancestor");
    // Re-parenting to the current parent returns early, so the entity keeps its place among its
    // siblings instead of moving to the end.
    if (parent_ == &parent) return;
    detach_from_parent();
    parent_ = &parent;
    parent.children_.push_back(this);
}

bool Entity::in_overlay() const {
    const Entity* e = this;
    while (e->parent_) e = e->parent_;
    // Only the topmost ancestor is compared, so any depth under the overlay counts; a detached
    // chain ends at some other entity and fails.
    return scene_ && e == &scene_->overlay();
}

glm::mat4 Entity::local_matrix() const { return compose_transform(position_, rotation_, scale_); }

glm::mat4 Entity::world_matrix() const {
    glm::mat4 m = local_matrix();
    // Ancestors multiply on the left: for root R, parent P and this entity E the result is R*P*E,
    // so E's own transform applies first.
    for (const Entity* p = parent_; p; p = p->parent_) m = p->local_matrix() * m;
    return m;
}

glm::vec3 Entity::world_position() const { return glm::vec3(world_matrix()[3]); }

// Column 2 is the world image of local +z; normalize removes any scale.
glm::vec3 Entity::forward() const { return glm::normalize(glm::vec3(world_matrix()[2])); }

namespace {
// A world point in the frame of `e`'s parent.
glm::vec3 to_parent_frame(const Entity& e, const glm::vec3& world) {
    if (!e.parent()) return world;
    // The inverse of the parent's world matrix takes the point into the frame that position_ and
    // rotation_ are measured in.
    return glm::vec3(glm::inverse(e.parent()->world_matrix()) * glm::vec4(world, 1.0f));
}
}  // namespace

void Entity::look_at(const glm::vec3& target) {
    const glm::vec2 py = pitch_yaw_towards(to_parent_frame(*this, target) - position_);
    rotation_ = {py.x, py.y, 0.0f};
}

void Entity::face(const glm::vec3& viewer) {
    // The reversed direction makes local +z point away from the viewer, which turns the front
    // towards it.
    const glm::vec2 py = pitch_yaw_towards(position_ - to_parent_frame(*this, viewer));
    rotation_ = {py.x, py.y, 0.0f};
}

void Entity::face_yaw(const glm::vec3& viewer) {
    glm::vec3 d = position_ - to_parent_frame(*this, viewer);
    d.y = 0.0f;
    // A viewer straight above or below leaves no horizontal direction and no defined yaw, so the
    // old yaw stays.
    if (d.x == 0.0f && d.z == 0.0f) return;
    rotation_.y = pitch_yaw_towards(d).y;
}

bool Entity::visible() const {
    if (destroyed_ || !scene_) return false;
    const Entity* e = this;
    for (; e; e = e->parent_) {
        if (!e->enabled_) return false;
        if (e->is_root_) return true;
    }
    return false;  // detached
}

void Entity::set_shader_input(std::string_view name, const ShaderValue& value) {
    // Names stay unique in inputs_: an existing name is overwritten in place, not added again.
    for (auto& [k, v] : inputs_)
        if (k == name) {
            v = value;
            return;
        }
    inputs_.emplace_back(std::string(name), value);
}

void Entity::clear_shader_input(std::string_view name) {
    std::erase_if(inputs_, [&](const auto& kv) { return kv.first == name; });
}

const ShaderValue* Entity::find_shader_input(std::string_view name) const {
    // The entity's own value wins over any ancestor's, and a nearer ancestor's over a farther
    // one's.
    for (const Entity* e = this; e; e = e->parent_)
        for (const auto& [k, v] : e->inputs_)
            if (k == name) return &v;
    return nullptr;
}

std::optional<ShaderValue> resolve_shader_input(const Entity& entity, const Shader* shader, std::string_view name) {
    if (const ShaderValue* v = entity.find_shader_input(name)) return *v;
    if (shader)
        if (const ShaderValue* v = shader->default_input(name)) return *v;
    if (const ShaderValue* v = engine_default_input(name)) return *v;
    return std::nullopt;
}

void Entity::mark_destroyed() {
    // The flag keeps a serial from being queued twice when a subtree is reached again through a
    // later destroy.
    if (destroyed_ || is_root_) return;
    destroyed_ = true;
    scene_->queue_destroy(serial_);
    for (Entity* c : children_) c->mark_destroyed();
}

void Entity::destroy() {
    if (!scene_ || destroyed_ || is_root_) return;
    mark_destroyed();
}

// ---------------------------------------------------------------------------------------------

Text::Text(std::string text, glm::vec2 origin) : text_(std::move(text)), origin_(origin) {
    // Labels move from the 3-D root, where the base constructor put them, to the overlay.
    set_parent(scene()->overlay());
    set_shader(Shader::text());
    if (auto f = Font::default_font()) set_texture(f->atlas());
    rebuild();
}

void Text::set_text(std::string_view text) {
    // An unchanged value skips rebuild, which would redo the layout and the mesh.
    if (text == text_) return;
    text_.assign(text);
    rebuild();
}

void Text::set_origin(glm::vec2 origin) {
    if (origin == origin_) return;
    origin_ = origin;
    rebuild();
}

void Text::set_wrap_width(float width) {
    if (width == wrap_) return;
    wrap_ = width;
    rebuild();
}

void Text::rebuild() {
    const auto font = Font::default_font();
    layout_text(font.get(), text_, origin_, layout_, wrap_);
    // Without a font the layout still runs, giving zero-width lines, but there is no atlas to draw
    // from.
    if (!font) {
        set_model(nullptr);
        return;
    }
    text_mesh_data(*font, layout_, spare_);
    // Empty text, or text whose glyphs are all blank, gives no quads, so the label draws no model.
    if (spare_.indices.empty()) {
        set_model(nullptr);
        return;
    }
    // The first non-empty build moves spare_'s arrays into a new mesh and leaves spare_ empty;
    // later builds refill that same mesh.
    if (mesh_) mesh_->replace(spare_);
    else mesh_ = std::make_shared<Mesh>(std::exchange(spare_, MeshData{}));
    set_model(mesh_);
}

glm::vec4 Text::bounds() const {
    const glm::vec3 p = position();
    const glm::vec3 s = scale();
    // The layout box is in label units at scale 1, so each edge is scaled and then offset: box x0
    // -0.1 at scale 2 and position x 0.5 gives 0.3.
    return {p.x + layout_.box.x * s.x, p.y + layout_.box.y * s.y, p.x + layout_.box.z * s.x,
            p.y + layout_.box.w * s.y};
}

}  // namespace tv::platform
