#pragma once
// The scene: the 3-D root, the overlay root, the camera and the registry of live entities.
// Overlay positions are in window heights: y from -0.5 (bottom) to 0.5 (top), x = 0 at the centre
// and +-aspect/2 at the sides; of two overlapping overlay entities the one with the smaller world
// z is drawn in front. Shader inputs set on the 3-D root never reach the overlay.

#include "platform/math.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tv::platform {

class Entity;
class Frustum;
class Mesh;
struct Camera;

// Something that narrows what is drawn from where the eye is, beyond the view volume: before
// every 3-D draw list is made, each registered culler is told the camera and its view volume
// and may change which parts of its entities' meshes show (Entity::set_shown_parts). It must
// only leave out what no pixel of the frame would show.
class ViewCuller {
public:
    virtual ~ViewCuller() = default;
    virtual void cull(const Camera& camera, const Frustum& view) = 0;
};

struct Camera {
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};  // pitch, yaw, roll in degrees
    float fov = 65.0f;         // vertical field of view in degrees
    float near_clip = 0.1f;
    float far_clip = 1000.0f;
    // The eye is inside a closed body (an opaque block): the opaque bin, whose closed surfaces
    // are otherwise drawn from the front only, shows their backs as well, as the body around the
    // eye looks from inside.
    bool inside_closed = false;

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::mat4 view() const;                       // world to eye (x right, y up, z ahead)
    glm::mat4 projection(float aspect) const;     // left-handed perspective
};

// Where an entity of the 3-D scene is drawn. Entities in the tree bin (the default: mobs,
// items, particles, the sky) come first in tree order; then the opaque bin, then the cutout bin,
// each nearest first (by the centre of the mesh's bounds). Depth-tested opaque drawing gives the
// same picture in any order; what is drawn first hides the pixels behind it from later draws,
// so the few near objects go first and the terrain follows from near to far.
enum class DrawBin : std::uint8_t {
    tree,    // the default: first, in tree order
    opaque,  // closed surfaces without cut-out texels (terrain cubes), drawn from the front only
             // unless the camera is inside_closed
    cutout,  // surfaces with cut-out texels or both sides shown (the rest of the terrain)
};

struct DrawItem {
    const Entity* entity;
    glm::mat4 world;
    Color color;              // entity colours multiplied down the tree
    float distance = 0.0f;    // squared distance from the camera (sorted bins only)
    std::uint32_t order = 0;  // position in tree order
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene that new entities join (the current App's), or nullptr.
    static Scene* current();

    Entity& root() { return *root_; }
    Entity& overlay() { return *overlay_; }
    const Entity& root() const { return *root_; }
    const Entity& overlay() const { return *overlay_; }
    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }

    // Keeps a spawned entity alive until it is destroyed.
    void adopt(std::shared_ptr<Entity> entity);
    // Live (not destroyed) entities held by shared pointers, in creation order. The second form
    // fills `out` (cleared first), so a caller that keeps the vector allocates nothing.
    std::vector<std::shared_ptr<Entity>> snapshot() const;
    void snapshot(std::vector<std::shared_ptr<Entity>>& out) const;
    std::size_t size() const { return registry_.size(); }

    // Ends every entity destroyed since the last call (the App calls this at the end of a frame).
    void flush_destroyed();

    // The visible overlay entity with a collider under `pointer` (overlay units) with the
    // smallest world z, the later-created on a tie; nullptr when there is none.
    std::shared_ptr<Entity> hovered(glm::vec2 pointer) const;

    // What to draw: visible entities with a model. The 3-D list holds those that show a part of
    // their mesh with primitives in it (after the cullers had their say) and whose mesh bounds
    // reach into the camera's view volume at the window's aspect ratio `aspect` (Frustum), in
    // draw-bin order (DrawBin); leaving out the rest changes no pixel. The meshes of the visible
    // entities left out that still await their upload (Mesh::awaits_upload) go to `unseen`, when
    // given, so that a backend can upload them and let their arrays go all the same. The overlay
    // list far to near (world z descending), ties in creation order. The forms taking `out` fill
    // it (cleared first, `unseen` too) and allocate nothing once it has grown.
    std::vector<DrawItem> draw_list_3d(float aspect) const;
    std::vector<DrawItem> draw_list_overlay() const;
    void draw_list_3d(std::vector<DrawItem>& out, float aspect, std::vector<const Mesh*>* unseen = nullptr) const;
    void draw_list_overlay(std::vector<DrawItem>& out) const;

    // Registers a culler (not owned) until it is removed; it must be removed before it goes.
    void add_culler(ViewCuller* culler);
    void remove_culler(ViewCuller* culler);

private:
    friend class Entity;
    friend class App;
    struct Entry {
        Entity* entity = nullptr;
        std::shared_ptr<Entity> owner;
    };
    std::uint64_t enroll(Entity* e);
    void withdraw(std::uint64_t serial);
    void queue_destroy(std::uint64_t serial) { pending_.push_back(serial); }
    void make_current(bool on);

    std::unique_ptr<Entity> root_;
    std::unique_ptr<Entity> overlay_;
    Camera camera_;
    std::map<std::uint64_t, Entry> registry_;
    std::vector<std::uint64_t> pending_;
    std::vector<ViewCuller*> cullers_;
    std::uint64_t next_serial_ = 1;
};

}  // namespace tv::platform
