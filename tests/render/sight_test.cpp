// The walk from the eye's section: which sections of a 3 x 3 area of chunks it reaches, with the
// links the mesher would give open air, a sealed floor and a shaft through it.
#include "render/sight.hpp"

#include "platform/scene.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace tv {
namespace {

using mesher::SectionLinks;

constexpr std::uint16_t pair(int a, int b) { return static_cast<std::uint16_t>(1u << mesher::link_bit(a, b)); }

// A camera at `eye` looking with `pitch` (degrees, positive down) and `yaw`, whatever the
// engine's sign conventions: each is flipped if the view points the other way.
platform::Frustum view_from(const glm::vec3& eye, float pitch_down, bool along_x) {
    platform::Camera cam;
    cam.position = eye;
    cam.rotation = {pitch_down, along_x ? 90.0f : 0.0f, 0.0f};
    if (pitch_down != 0.0f && cam.forward().y > 0.0f) cam.rotation.x = -pitch_down;
    if (along_x && cam.forward().x < 0.0f) cam.rotation.y = -90.0f;
    return platform::Frustum(cam.projection(16.0f / 9.0f) * cam.view());
}

struct Area {
    std::map<std::pair<int, int>, SectionLinks> links;
    Area(const SectionLinks& all) {
        for (int cx = -1; cx <= 1; ++cx)
            for (int cz = -1; cz <= 1; ++cz) links[{cx, cz}] = all;
    }
    SectionSight::LinksOf lookup() const {
        return [this](int cx, int cz) -> const SectionLinks* {
            auto it = links.find({cx, cz});
            return it == links.end() ? nullptr : &it->second;
        };
    }
};

SectionLinks sealed_floor() {
    SectionLinks l = mesher::all_open();
    l[3] = 0;  // y 48..63 solid
    return l;
}

const glm::vec3 EYE{8.5f, 72.5f, 8.5f};  // chunk (0, 0), section 4

TEST(SectionSight, OpenAirShowsEverySectionInView) {
    Area area(mesher::all_open());
    SectionSight sight;
    sight.look(EYE, view_from(EYE, 89.0f, false), -1, -1, 1, 1, area.lookup());
    EXPECT_EQ(sight.seen(0, 0), 0b00011111u);  // looking straight down: the eye's section and all below
}

TEST(SectionSight, ASealedFloorHidesWhatLiesUnderIt) {
    Area area(sealed_floor());
    SectionSight sight;
    sight.look(EYE, view_from(EYE, 89.0f, false), -1, -1, 1, 1, area.lookup());
    EXPECT_EQ(sight.seen(0, 0), 0b00011000u);  // the floor's section is drawn, nothing under it
    for (int cx = -1; cx <= 1; ++cx)
        for (int cz = -1; cz <= 1; ++cz) EXPECT_EQ(sight.seen(cx, cz) & 0b111u, 0u) << cx << "," << cz;
}

TEST(SectionSight, AShaftShowsWhatIsUnderItButNoLineTurnsBack) {
    Area area(sealed_floor());
    area.links[{1, 0}][3] = pair(2, 3);  // a shaft from top to bottom only
    SectionSight sight;
    sight.look(EYE, view_from(EYE, 89.0f, false), -1, -1, 1, 1, area.lookup());
    EXPECT_NE(sight.seen(1, 0) & 0b100u, 0u);  // under the shaft
    // The cave under the shaft runs on into the eye's own column, but a line of sight that went
    // down the shaft at x 16..32 never comes back to x < 16.
    EXPECT_EQ(sight.seen(0, 0) & 0b111u, 0u);
    EXPECT_EQ(sight.seen(-1, 0) & 0b111u, 0u);
}

TEST(SectionSight, UnknownChunksAreSeenThrough) {
    Area area(sealed_floor());
    area.links.erase({0, 0});  // not meshed yet
    SectionSight sight;
    sight.look(EYE, view_from(EYE, 89.0f, false), -1, -1, 1, 1, area.lookup());
    EXPECT_EQ(sight.seen(0, 0), 0b00011111u);
}

TEST(SectionSight, NothingBehindTheEyeOrOutsideTheArea) {
    Area area(mesher::all_open());
    SectionSight sight;
    sight.look(EYE, view_from(EYE, 0.0f, true), -1, -1, 1, 1, area.lookup());  // looking along +x
    EXPECT_NE(sight.seen(1, 0), 0u);
    EXPECT_EQ(sight.seen(-1, 0), 0u);
    EXPECT_EQ(sight.seen(5, 5), 0u);
    const glm::vec3 far_eye{100.0f, 72.0f, 8.0f};  // outside the three chunks
    sight.look(far_eye, view_from(far_eye, 0.0f, true), -1, -1, 1, 1, area.lookup());
    EXPECT_EQ(sight.seen(0, 0), 0u);
}

}  // namespace
}  // namespace tv
