/*
 * Keeps the registry of live entities, builds draw lists from the two entity trees and finds the
 * overlay entity under the pointer. Each entity enrolls under a serial that only grows, so walking
 * the std::map visits entities in creation order. adopt stores an owning pointer beside the raw
 * one. Destroy requests queue serials in pending_ until flush_destroyed unhooks each entity and
 * drops its owner. The draw lists walk root_ or overlay_ depth first, multiplying matrices and
 * colours down the tree, and the 3-D list is then culled and sorted by bin.
 */
#include "platform/scene.hpp"

#include "platform/entity.hpp"
#include "platform/frustum.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace tv::platform {

namespace {
// Set by make_current(true) and cleared only by the scene it points to, which the destructor does
// first.
Scene* g_current = nullptr;

struct RootEntity : Entity {
    explicit RootEntity(Scene& s) : Entity(RootTag{}, s) {}
};
}  // namespace

glm::vec3 Camera::forward() const { return forward_of(rotation.x, rotation.y); }

glm::vec3 Camera::right() const { return glm::vec3(rotation_matrix(rotation)[0]); }

// The inverse of the camera's own transform at unit scale, so world points come out relative to
// the eye.
glm::mat4 Camera::view() const { return glm::inverse(compose_transform(position, rotation, glm::vec3(1.0f))); }

glm::mat4 Camera::projection(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fov), aspect, near_clip, far_clip);
}

Scene::Scene() : root_(std::make_unique<RootEntity>(*this)), overlay_(std::make_unique<RootEntity>(*this)) {}

Scene::~Scene() {
    make_current(false);
    // Entities still held elsewhere outlive the scene: cut them loose first.
    std::vector<std::shared_ptr<Entity>> owners;
    // Every entity loses its scene, parent and children before any owner is released, so a
    // destructor run from here finds no links back into the dying scene.
    for (auto& [serial, entry] : registry_) {
        entry.entity->scene_ = nullptr;
        entry.entity->parent_ = nullptr;
        entry.entity->children_.clear();
        if (entry.owner) owners.push_back(std::move(entry.owner));
    }
    root_->children_.clear();
    overlay_->children_.clear();
    registry_.clear();
    // Owners go last, after registry_ is empty, so a destructor that withdraws its serial erases
    // nothing.
    owners.clear();
}

Scene* Scene::current() { return g_current; }

void Scene::make_current(bool on) {
    if (on) g_current = this;
    else if (g_current == this) g_current = nullptr;
}

std::uint64_t Scene::enroll(Entity* e) {
    // Serials start at 1 and only increase, which makes map order creation order for snapshot and
    // the serial tie-breaks.
    const std::uint64_t s = next_serial_++;
    registry_[s].entity = e;
    return s;
}

void Scene::withdraw(std::uint64_t serial) { registry_.erase(serial); }

void Scene::adopt(std::shared_ptr<Entity> entity) {
    // Ignores null and entities of another scene; an entity already withdrawn or destroyed is not
    // kept, and adopting again replaces the held pointer.
    if (!entity || entity->scene_ != this) return;
    auto it = registry_.find(entity->serial_);
    if (it != registry_.end() && !entity->destroyed_) it->second.owner = std::move(entity);
}

std::vector<std::shared_ptr<Entity>> Scene::snapshot() const {
    std::vector<std::shared_ptr<Entity>> out;
    out.reserve(registry_.size());
    snapshot(out);
    return out;
}

void Scene::snapshot(std::vector<std::shared_ptr<Entity>>& out) const {
    out.clear();
    for (const auto& [serial, entry] : registry_)
        if (!entry.entity->destroyed_)
            if (auto sp = entry.entity->weak_from_this().lock()) out.push_back(std::move(sp));
}

void Scene::flush_destroyed() {
    // Runs until pending_ stays empty, since releasing owners may queue further destroys that the
    // next pass handles.
    while (!pending_.empty()) {
        std::vector<std::uint64_t> batch;
        batch.swap(pending_);
        std::vector<std::shared_ptr<Entity>> release;
        for (std::uint64_t serial : batch) {
            auto it = registry_.find(serial);
            // A serial queued twice, or already withdrawn, is skipped.
            if (it == registry_.end()) continue;
            Entity* e = it->second.entity;
            // Children attached after the destroy go with their parent.
            for (Entity* c : e->children_) c->mark_destroyed();
            for (Entity* c : e->children_) c->parent_ = nullptr;
            e->children_.clear();
            e->detach_from_parent();
            e->scene_ = nullptr;
            if (it->second.owner) release.push_back(std::move(it->second.owner));
            registry_.erase(it);
        }
        // Owners are released only after the whole batch is unhooked from the registry.
        release.clear();  // may run destructors that destroy more entities
    }
}

std::shared_ptr<Entity> Scene::hovered(glm::vec2 pointer) const {
    const Entity* best = nullptr;
    float best_z = 0.0f;
    auto visit = [&](auto&& self, const Entity& e, const glm::mat4& parent_world) -> void {
        // A disabled or destroyed entity hides its whole subtree from hit testing.
        if (!e.enabled() || e.destroyed()) return;
        const glm::mat4 world = parent_world * e.local_matrix();
        if (const auto& box = e.collider()) {
            float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
            for (int i = 0; i < 4; ++i) {
                // The four corners of the collider rectangle in its local z = 0 plane; e.g. size
                // (2, 1) at the origin under an identity world spans x -1..1 and y -0.5..0.5, and
                // a rotated box is tested by the axis-aligned bounds of its corners.
                const glm::vec3 corner = box->center + glm::vec3((i & 1 ? 0.5f : -0.5f) * box->size.x,
                                                                 (i & 2 ? 0.5f : -0.5f) * box->size.y, 0.0f);
                const glm::vec4 w = world * glm::vec4(corner, 1.0f);
                x0 = std::min(x0, w.x), x1 = std::max(x1, w.x);
                y0 = std::min(y0, w.y), y1 = std::max(y1, w.y);
            }
            const float z = (world * glm::vec4(box->center, 1.0f)).z;
            if (pointer.x >= x0 && pointer.x <= x1 && pointer.y >= y0 && pointer.y <= y1) {
                // The smaller z wins; on equal z the larger serial, the later-created entity.
                if (!best || z < best_z || (z == best_z && e.serial() > best->serial())) {
                    best = &e;
                    best_z = z;
                }
            }
        }
        for (const Entity* c : e.children()) self(self, *c, world);
    };
    for (const Entity* c : overlay_->children()) visit(visit, *c, glm::mat4(1.0f));
    if (!best) return nullptr;
    return std::const_pointer_cast<Entity>(best->weak_from_this().lock());
}

namespace {
// Appends `e` and its subtree in tree order; with a view volume, only the entities whose mesh
// may show in it (a child is looked at on its own, whatever became of its parent).
void collect(const Entity& e, const glm::mat4& parent_world, const Color& parent_color, const Frustum* view,
             std::vector<DrawItem>& out, std::vector<const Mesh*>* unseen) {
    if (!e.enabled() || e.destroyed()) return;
    const glm::mat4 world = parent_world * e.local_matrix();
    const Color color = parent_color * e.color();
    if (const Mesh* mesh = e.model().get()) {
        // Without a frustum every mesh is kept; with one, a mesh is kept only if some shown part
        // has primitives and its bounds may meet the volume.
        if (!view || ((mesh->filled_parts() & e.shown_parts()) != 0 && view->may_see(mesh->bounds(), world)))
            out.push_back({&e, world, color, 0.0f, static_cast<std::uint32_t>(out.size())});
        else if (unseen && mesh->awaits_upload())
            unseen->push_back(mesh);
    }
    for (const Entity* c : e.children()) collect(*c, world, color, view, out, unseen);
}
}  // namespace

std::vector<DrawItem> Scene::draw_list_3d(float aspect) const {
    std::vector<DrawItem> out;
    draw_list_3d(out, aspect);
    return out;
}

std::vector<DrawItem> Scene::draw_list_overlay() const {
    std::vector<DrawItem> out;
    draw_list_overlay(out);
    return out;
}

void Scene::draw_list_3d(std::vector<DrawItem>& out, float aspect, std::vector<const Mesh*>* unseen) const {
    // Room for every entity at once: which of them are in view changes as the camera turns, and a
    // frame that sees more of them than any before must not allocate for it.
    out.clear();
    out.reserve(size());
    if (unseen) {
        unseen->clear();
        unseen->reserve(size());
    }
    // Cullers run before collect so that their shown-part changes count in this frame's list.
    const Frustum view(camera_.projection(aspect) * camera_.view());
    for (ViewCuller* c : cullers_) c->cull(camera_, view);
    for (const Entity* c : root_->children())
        collect(*c, root_->local_matrix(), root_->color(), &view, out, unseen);
    const glm::vec3 eye = camera_.position;
    bool sorted = false;
    for (DrawItem& d : out) {
        // Tree-bin items keep distance 0 and are placed only by their tree position.
        if (d.entity->draw_bin() == DrawBin::tree) continue;
        const glm::vec3 centre(d.world * glm::vec4(d.entity->model()->bounds().centre(), 1.0f));
        const glm::vec3 to = centre - eye;
        d.distance = glm::dot(to, to);
        sorted = true;
    }
    // When every item is in the tree bin, out is already in tree order, since order was each
    // item's index when pushed.
    if (!sorted) return;
    // A total order (the tree position breaks every tie), so std::sort needs no scratch memory.
    std::sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        const DrawBin ba = a.entity->draw_bin(), bb = b.entity->draw_bin();
        if (ba != bb) return ba < bb;
        // Squared distances compare like distances, so no square root is needed.
        if (ba != DrawBin::tree && a.distance != b.distance) return a.distance < b.distance;
        return a.order < b.order;
    });
}

void Scene::add_culler(ViewCuller* culler) {
    // A culler already registered is not added twice.
    if (std::find(cullers_.begin(), cullers_.end(), culler) == cullers_.end()) cullers_.push_back(culler);
}

void Scene::remove_culler(ViewCuller* culler) { std::erase(cullers_, culler); }

void Scene::draw_list_overlay(std::vector<DrawItem>& out) const {
    out.clear();
    out.reserve(size());
    for (const Entity* c : overlay_->children())
        collect(*c, overlay_->local_matrix(), overlay_->color(), nullptr, out, nullptr);
    std::sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        // world[3].z is the translation z; larger z sorts first, so with z 2 and z -1 the item at
        // -1 is drawn later, over the other.
        const float za = a.world[3].z, zb = b.world[3].z;
        if (za != zb) return za > zb;
        return a.entity->serial() < b.entity->serial();
    });
}

}  // namespace tv::platform
