// The day/night clock: phases, wrap-around, the night flag and what it pushes to the scene.

#include "render/daynight.hpp"

#include "platform/app.hpp"

#include <gtest/gtest.h>

using tv::DayNight;

// Each case builds a clock at time t and calls update with no elapsed time, so only the phase at t
// is checked. Sky is on the 0–255 scale and daylight is a fraction. The 12450 row is the mean of
// the 11999 and 12900 rows: (120 + 250) / 2 = 185, (167 + 140) / 2 = 153.5, (255 + 70) / 2 =
// 162.5, and daylight (1 + 0.64) / 2 = 0.82.
TEST(DayNightClock, PhaseWorkedValues) {
    struct Case {
        double t;
        glm::dvec3 sky;
        double daylight;
    };
    const Case cases[] = {
        {1000.0, {120, 167, 255}, 1.0},
        {11999.0, {120, 167, 255}, 1.0},
        {12450.0, {185, 153.5, 162.5}, 0.82},
        {12900.0, {250, 140, 70}, 0.64},
        {13350.0, {129, 75, 49}, 0.46},
        {13800.0, {8, 10, 28}, 0.28},
        {22199.0, {8, 10, 28}, 0.28},
        {23100.0, {64, 88.5, 141.5}, 0.64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        DayNight clock(c.t);
        clock.update(0.0);
        EXPECT_NEAR(clock.sky.x, c.sky.x, 1e-9);
        EXPECT_NEAR(clock.sky.y, c.sky.y, 1e-9);
        EXPECT_NEAR(clock.sky.z, c.sky.z, 1e-9);
        EXPECT_NEAR(clock.daylight, c.daylight, 1e-12);
    }
}

// update adds 20 ticks per second of dt and wraps into [0, 24000). So 0.05 s is one tick, and
// 23999 plus one second is 24019, which wraps to 19. A negative result wraps upward instead, so 5
// − 20 gives 23985.
TEST(DayNightClock, TimeAdvancesAtTwentyTicksASecondAndWraps) {
    struct Case {
        double start, dt, want;
    };
    const Case cases[] = {
        {1000.0, 0.05, 1001.0},
        {23999.0, 1.0, 19.0},
        {-20.0, 0.0, 23980.0},    // floored modulo for a negative time
        {5.0, -1.0, 23985.0},
        {-1e-13, 0.0, 0.0},       // rounds to a full day: stays in [0, 24000)
        {48000.0 + 7.0, 0.0, 7.0},
    };
    for (const Case& c : cases) {
        DayNight clock(c.start);
        clock.update(c.dt);
        EXPECT_NEAR(clock.time, c.want, 1e-9) << c.start << " + " << c.dt;
        EXPECT_GE(clock.time, 0.0);
        EXPECT_LT(clock.time, 24000.0);
    }
}

// is_night reads time directly, and night runs from 13000 up to but not including 23000. daylight
// and sky change only in update, so they keep their day values until it runs.
TEST(DayNightClock, NightFlagAndStalePhaseUntilUpdate) {
    struct Case {
        double t;
        bool night;
    };
    const Case cases[] = {{12999, false}, {13000, true}, {22999, true}, {23000, false}, {0, false}};
    for (const Case& c : cases) {
        DayNight clock;
        clock.time = c.t;
        EXPECT_EQ(clock.is_night(), c.night) << c.t;
    }
    DayNight clock;
    EXPECT_EQ(clock.time, 1000.0);
    clock.time = 18000.0;
    EXPECT_EQ(clock.daylight, 1.0);  // a night time set from outside waits for the next update
    EXPECT_EQ(clock.sky, tv::daynight::DAY_SKY);
    clock.update(0.0);
    EXPECT_EQ(clock.daylight, 0.28);
}

// The clock is never given the App or the entities. Yet after update, the background and the
// daylight and fog_color inputs resolved on a plain world entity hold the 12900 values, with
// colour channels divided by 255.
TEST(DayNightClock, UpdatePushesBackgroundFogAndDaylightToTheScene) {
    tv::platform::App app(std::make_unique<tv::platform::HeadlessBackend>());
    auto world = tv::platform::spawn<tv::platform::Entity>();
    auto ui = tv::platform::spawn<tv::platform::Entity>();
    ui->set_parent(app.overlay());
    DayNight clock(12900.0);
    clock.update(0.0);
    const glm::vec3 sunset(250.0f / 255.0f, 140.0f / 255.0f, 70.0f / 255.0f);
    EXPECT_NEAR(glm::distance(app.background(), sunset), 0.0f, 1e-6);
    auto light = tv::platform::resolve_shader_input(*world, nullptr, "daylight");
    auto fog = tv::platform::resolve_shader_input(*world, nullptr, "fog_color");
    ASSERT_TRUE(light && fog);
    EXPECT_FLOAT_EQ(std::get<float>(*light), 0.64f);
    EXPECT_NEAR(glm::distance(std::get<glm::vec3>(*fog), sunset), 0.0f, 1e-6);
    // The overlay keeps the engine defaults.
    EXPECT_EQ(tv::platform::resolve_shader_input(*ui, nullptr, "daylight"), tv::platform::ShaderValue(1.0f));
}
