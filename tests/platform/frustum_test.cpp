// The view-volume test that keeps what cannot be seen out of the draw lists: boxes inside,
// outside, across each plane and behind the eye, placed by moving, turning and scaling.

#include "platform/frustum.hpp"
#include "platform/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tv::platform;

namespace {

// The default camera: at the origin, looking along +z, 65 degrees high, 16:9, near 0.1, far 1000.
// At depth z the volume reaches x = +-1.1326 z and y = +-0.6371 z.
Frustum default_view() {
    const Camera cam;
    return Frustum(cam.projection(16.0f / 9.0f) * cam.view());
}

Bounds box(glm::vec3 lo, glm::vec3 hi) { return {lo, hi}; }

TEST(Frustum, BoxesAtTheEdgesOfTheView) {
    const Frustum view = default_view();
    struct Case {
        const char* name;
        Bounds b;
        bool seen;
    };
    const Case cases[] = {
        {"inside", box({-1, -1, 9}, {1, 1, 11}), true},
        {"around the eye", box({-1, -1, -1}, {1, 1, 1}), true},
        {"behind", box({-1, -1, -11}, {1, 1, -9}), false},
        {"behind, as wide as the view", box({-500, -500, -20}, {500, 500, -0.5f}), false},
        {"straddling the left plane", box({-12.5f, -0.5f, 9.5f}, {-11.5f, 0.5f, 10.5f}), true},
        {"outside the left plane", box({-13.5f, -0.5f, 9.5f}, {-12.5f, 0.5f, 10.5f}), false},
        {"straddling the right plane", box({11.5f, -0.5f, 9.5f}, {12.5f, 0.5f, 10.5f}), true},
        {"outside the right plane", box({12.5f, -0.5f, 9.5f}, {13.5f, 0.5f, 10.5f}), false},
        {"straddling the top plane", box({-0.5f, 6.5f, 9.5f}, {0.5f, 7.5f, 10.5f}), true},
        {"outside the top plane", box({-0.5f, 7.5f, 9.5f}, {0.5f, 8.5f, 10.5f}), false},
        {"straddling the bottom plane", box({-0.5f, -7.5f, 9.5f}, {0.5f, -6.5f, 10.5f}), true},
        {"outside the bottom plane", box({-0.5f, -8.5f, 9.5f}, {0.5f, -7.5f, 10.5f}), false},
        {"touching the near plane", box({-0.1f, -0.1f, 0.05f}, {0.1f, 0.1f, 0.11f}), true},
        {"between the eye and the near plane", box({-0.1f, -0.1f, 0.0f}, {0.1f, 0.1f, 0.05f}), false},
        {"straddling the far plane", box({-1, -1, 990}, {1, 1, 1010}), true},
        {"beyond the far plane", box({-1, -1, 1010}, {1, 1, 1030}), false},
        // Inside the left plane only where it is beyond the far one, and the other way round:
        // no point of it can show, yet each plane alone keeps it, so it counts as seen.
        {"off the far left edge", box({-1145, -1, 990}, {-1135, 1, 1010}), true},
        {"a flat face across the view", box({-100, -100, 50}, {100, 100, 50}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(view.may_see(c.b, glm::mat4(1.0f)), c.seen) << c.name;
}

TEST(Frustum, TheBoxIsPlacedByItsWorldMatrix) {
    const Frustum view = default_view();
    const Bounds unit = box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    const Bounds ten_ahead = box({-0.5f, -0.5f, 9.5f}, {0.5f, 0.5f, 10.5f});  // in the entity's own frame
    struct Case {
        const char* name;
        Bounds b;
        glm::vec3 position, rotation, scale;
        bool seen;
    };
    const Case cases[] = {
        {"moved ahead", unit, {0, 0, 10}, {0, 0, 0}, {1, 1, 1}, true},
        {"moved behind", unit, {0, 0, -10}, {0, 0, 0}, {1, 1, 1}, false},
        {"stretched from behind into the view", unit, {0, 0, -10}, {0, 0, 0}, {1, 1, 40}, true},
        {"stretched sideways behind", unit, {0, 0, -10}, {0, 0, 0}, {40, 1, 1}, false},
        {"not turned", ten_ahead, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
        {"turned half round", ten_ahead, {0, 0, 0}, {0, 180, 0}, {1, 1, 1}, false},
        {"turned a quarter to the right", ten_ahead, {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, false},
        {"pitched up a quarter", ten_ahead, {0, 0, 0}, {-90, 0, 0}, {1, 1, 1}, false},
        {"turned slightly", ten_ahead, {0, 0, 0}, {0, 30, 0}, {1, 1, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.may_see(c.b, compose_transform(c.position, c.rotation, c.scale)), c.seen) << c.name;

    // The same box relative to a camera turned round and moved: what was behind is now ahead.
    Camera cam;
    cam.position = {100, 70, -200};
    cam.rotation = {0, 180, 0};
    const Frustum turned(cam.projection(16.0f / 9.0f) * cam.view());
    EXPECT_TRUE(turned.may_see(unit, compose_transform({100, 70, -210}, {}, {1, 1, 1})));
    EXPECT_FALSE(turned.may_see(unit, compose_transform({100, 70, -190}, {}, {1, 1, 1})));
}

}  // namespace
