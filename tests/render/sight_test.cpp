// The walk from the eye's section: which sections of a 3 x 3 area of chunks it reaches, with the
// links the mesher would give open air, a sealed floor and a shaft through it; and a tunnel or
// shaft along each axis, both ways, followed to the far edge of the area.
#include "render/sight.hpp"

#include "platform/scene.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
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

// A camera at `eye` looking along `dir` (one of the six axis directions), whatever the engine's
// sign conventions: the turn whose forward comes nearest `dir` (straight up or down: 89 degrees).
platform::Frustum looking(const glm::vec3& eye, const glm::vec3& dir) {
    platform::Camera cam;
    cam.position = eye;
    platform::Camera best = cam;
    float best_dot = -2.0f;
    for (float pitch : {-89.0f, 0.0f, 89.0f})
        for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
            cam.rotation = {pitch, yaw, 0.0f};
            const float d = glm::dot(cam.forward(), dir);
            if (d > best_dot) {
                best_dot = d;
                best = cam;
            }
        }
    return platform::Frustum(best.projection(16.0f / 9.0f) * best.view());
}

// A passage along one axis, one way: a tunnel through section 4 of a line of 16 chunks (x or z
// -7..8, three chunks wide across it), or a shaft through all the sections of the middle column
// of a 3 x 3 area; everything else is sealed. With the eye in the passage's first section,
// looking along it, the walk must follow it to the last section of the area on that side, and
// go nowhere the passage does not lead.
struct Passage {
    const char* name;
    int axis;  // 0 x, 1 y, 2 z
    int sign;
};
void PrintTo(const Passage& p, std::ostream* os) { *os << p.name; }

class SectionSightPassage : public ::testing::TestWithParam<Passage> {};

TEST_P(SectionSightPassage, IsFollowedToTheEdgeOfTheArea) {
    const Passage& pass = GetParam();
    const auto a = static_cast<std::size_t>(pass.axis);
    constexpr int ROW = 4;  // the tunnels' section
    std::array<int, 3> lo = {-1, 0, -1}, hi = {1, mesher::SECTIONS - 1, 1};
    if (a != 1) {
        lo[a] = -7;
        hi[a] = 8;
    }
    const int first = pass.sign > 0 ? lo[a] : hi[a];
    const std::uint16_t through = pair(2 * pass.axis, 2 * pass.axis + 1);
    auto on_line = [&](int cx, int cz) { return (a == 0 || cx == 0) && (a == 2 || cz == 0); };

    std::map<std::pair<int, int>, SectionLinks> links;
    for (int cx = lo[0]; cx <= hi[0]; ++cx)
        for (int cz = lo[2]; cz <= hi[2]; ++cz) {
            SectionLinks l{};  // sealed
            if (on_line(cx, cz)) {
                if (a == 1) l.fill(through);
                else l[ROW] = through;
            }
            links[{cx, cz}] = l;
        }
    std::array<int, 3> start = {0, ROW, 0};
    start[a] = first;
    const glm::vec3 eye(static_cast<float>(start[0] * CHUNK_SIZE) + 8.5f,
                        static_cast<float>(start[1] * mesher::SECTION_HEIGHT) + 8.5f,
                        static_cast<float>(start[2] * CHUNK_SIZE) + 8.5f);
    glm::vec3 dir(0.0f);
    dir[static_cast<glm::length_t>(a)] = static_cast<float>(pass.sign);

    SectionSight sight;
    sight.look(eye, looking(eye, dir), lo[0], lo[2], hi[0], hi[2], [&](int cx, int cz) -> const SectionLinks* {
        auto it = links.find({cx, cz});
        return it == links.end() ? nullptr : &it->second;
    });

    if (a == 1) {
        EXPECT_EQ(sight.seen(0, 0), (1u << mesher::SECTIONS) - 1u);  // the shaft from end to end
        return;
    }
    for (int cx = lo[0]; cx <= hi[0]; ++cx)
        for (int cz = lo[2]; cz <= hi[2]; ++cz) {
            const int along = a == 0 ? cx : cz;
            if (along == first) {
                // The eye's section looks out through every face: only the start is sure.
                if (on_line(cx, cz)) {
                    EXPECT_NE(sight.seen(cx, cz) & 1u << ROW, 0u);
                }
                continue;
            }
            EXPECT_EQ(sight.seen(cx, cz), on_line(cx, cz) ? 1u << ROW : 0u) << "chunk " << cx << "," << cz;
        }
}

INSTANTIATE_TEST_SUITE_P(AlongEachAxis, SectionSightPassage,
                         ::testing::Values(Passage{"PlusX", 0, 1}, Passage{"MinusX", 0, -1}, Passage{"Up", 1, 1},
                                           Passage{"Down", 1, -1}, Passage{"PlusZ", 2, 1}, Passage{"MinusZ", 2, -1}),
                         [](const ::testing::TestParamInfo<Passage>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tv
