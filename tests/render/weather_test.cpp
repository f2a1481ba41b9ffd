// The weather: its spells, darkening, lightning, the rain loop and the falling drops.

#include "render/weather.hpp"

#include "fx_fixture.hpp"
#include "render/atlas.hpp"
#include "render/shaders.hpp"
#include "render/sky.hpp"
#include "world/random.hpp"

#include <cmath>

using tv::DayNight;
using tv::Weather;
using namespace tv::weather;
namespace platform = tv::platform;

namespace {

// Exercises Weather, which moves between CLEAR, RAIN and THUNDER spells on countdowns, darkens the
// scene, strikes lightning, loops a rain clip and moves a pool of drop entities around the player.
// The fixture writes the rain and thunder clips, starts sound and runs a DayNight clock fixed at
// 6000. step() feeds update the same feet, camera and clock each time, optionally with the biome
// marked cold. Results are read back from the daylight and fog_color shader inputs, the recorded
// audio events and the drops' enabled flags, positions and speeds. Many tests write the
// underscored countdowns (_timer, _thunder_t, _flash) directly, to hold a spell or keep lightning
// away so randomness cannot reach the checked values.
class WeatherTest : public tv::fxtest::FxTest {
protected:
    // The clips are written before sound::init reads the asset root, and clock.update(0.0) runs
    // the clock once without advancing it, so clock.daylight is ready for the darkness checks.
    WeatherTest() {
        assets.add_wavs({"rain", "thunder"});
        tv::sound::init(assets.root());
        clock.update(0.0);
    }

    // std::get throws if the stored input holds another type, which fails the test instead of
    // reading a wrong value.
    float daylight() { return std::get<float>(*app.root().find_shader_input("daylight")); }
    glm::vec3 fog() { return std::get<glm::vec3>(*app.root().find_shader_input("fog_color")); }

    // Every call passes the fixture's clock, feet and camera; cold defaults to false, so a step
    // without it is in a warm biome, which is what lets the spell test alternate snow and rain by
    // flipping it.
    void step(Weather& w, double dt, bool cold = false) { w.update(dt, feet, &clock, cold, camera); }

    // Counts only enabled drops: a storm shows all DROPS of them and clear weather hides them.
    int shown(const Weather& w) {
        int n = 0;
        for (const auto& d : w.drops) n += d->enabled() ? 1 : 0;
        return n;
    }

    // Keeps recording order, so for a clip that was played and then stopped, index 0 is the play
    // and index 1 the stop.
    std::vector<platform::RecordingAudio::Record> records_of(const std::string& name) {
        std::vector<platform::RecordingAudio::Record> out;
        for (const auto& r : records())
            if (r.sound == name) out.push_back(r);
        return out;
    }

    // Weather and Sky take this blank 256 by 256 texture as their atlas.
    std::shared_ptr<const platform::Texture> atlas = platform::Texture::from_image(platform::Image(256, 256));
    DayNight clock{6000.0};
    glm::dvec3 feet{100.5, 70.0, -40.25};
    // The camera sits 1.62 above the feet on the same column, so drop distances measured from the
    // feet in x and z hold from the camera too.
    glm::dvec3 camera{100.5, 71.62, -40.25};
};

}  // namespace

TEST_F(WeatherTest, SpellsFollowOneAnotherWithTheirDurations) {
    // A fixed seed makes the random spell lengths repeatable, so the thunder share counted at the
    // end is the same on every run.
    tv::rng::seed(2024);
    Weather w(atlas);
    EXPECT_EQ(w.state, CLEAR);
    EXPECT_FALSE(w.active);
    const double dt = 0.5;
    // Before the first step this is the countdown of the clear spell the constructor starts, later
    // checked against 60..200 s.
    double spell_timer = w._timer;
    double elapsed = 0.0;
    int prev = CLEAR, storms = 0, thunders = 0, clears = 0;
    bool cold = false;
    while (storms < 150) {
        step(w, dt, cold);
        elapsed += dt;
        // active must mirror state != CLEAR on every step, not only on the steps where the spell
        // changes.
        EXPECT_EQ(w.active, w.state != CLEAR);
        if (w.state == prev) continue;
        // A spell lasts its timer, ended at the first step that takes it to zero or below.
        EXPECT_GE(elapsed, spell_timer);
        // With the check above, a change must land on the first step whose summed dt reaches the
        // timer: a timer of 100.2 with dt 0.5 changes at elapsed 100.5.
        EXPECT_LT(elapsed, spell_timer + dt);
        // Leaving CLEAR starts a storm of 45 to 150 s whose snow flag is the cold value passed on
        // that step; leaving a storm returns to CLEAR for 120 to 360 s.
        if (prev == CLEAR) {
            ASSERT_NE(w.state, CLEAR);
            EXPECT_EQ(w.snow, cold);
            EXPECT_GE(w._timer, 45.0);
            EXPECT_LE(w._timer, 150.0);
            ++storms;
            thunders += w.state == THUNDER ? 1 : 0;
        } else {
            ASSERT_EQ(w.state, CLEAR);  // a storm always clears up, never turns into the other kind
            EXPECT_GE(w._timer, 120.0);
            EXPECT_LE(w._timer, 360.0);
            ++clears;
            // Flipping the biome after each clear makes consecutive storms alternate between snow
            // and rain, so both values of snow get checked.
            cold = !cold;
        }
        // Only the first change uses the constructor's countdown, the one read before the loop.
        if (storms + clears == 1) {
            EXPECT_TRUE(spell_timer >= 60.0 && spell_timer <= 200.0) << spell_timer;
        }
        prev = w.state;
        spell_timer = w._timer;
        elapsed = 0.0;
    }
    // Of the 150 storms, more than 30 and fewer than 60 must be thunderstorms.
    EXPECT_GT(thunders, 150 * 0.2);
    EXPECT_LT(thunders, 150 * 0.4);
}

TEST_F(WeatherTest, ATimerSetFromOutsideHoldsTheStateThenTheOppositeSpellFollows) {
    Weather w(atlas);
    w.set_state(RAIN);
    // Written after set_state, this countdown governs the spell: 9998 s leaves 1 s, and the next
    // 1.5 s step ends the rain however large the step is.
    w._timer = 9999.0;
    step(w, 9998.0);
    EXPECT_EQ(w.state, RAIN);
    step(w, 1.5);
    EXPECT_EQ(w.state, CLEAR);

    w.set_state(CLEAR);
    // A clear spell set to 120 s holds after 119.9 s and gives way to a storm once the 0.2 s step
    // crosses zero.
    w._timer = 120.0;
    step(w, 119.9);
    EXPECT_EQ(w.state, CLEAR);
    step(w, 0.2);
    EXPECT_TRUE(w.active);
}

TEST_F(WeatherTest, StormsDarkenTheSceneEasingTowardsTheirLevel) {
    // Each case is a state, a clock time and the darkness factor it eases to: 1 for clear, 0.72
    // for rain and 0.5 for thunder; the 18000 case shows the target does not depend on the time of
    // day.
    const struct {
        int state;
        double clock_time, target;
    } cases[] = {{CLEAR, 6000, 1.0}, {RAIN, 6000, 0.72}, {THUNDER, 6000, 0.5}, {RAIN, 18000, 0.72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        clock = DayNight(c.clock_time);
        clock.update(0.0);
        Weather w(atlas);
        w._timer = 1e6;
        w._thunder_t = 1e6;  // no lightning here
        w.set_state(c.state);
        // The eased fraction is 1.5 times dt, so 0.1 s covers 0.15 of the gap: rain goes from 1 to
        // 1 - 0.28 x 0.15 = 0.958.
        step(w, 0.1);
        // One step of 0.1 s covers 15 % of the way.
        EXPECT_NEAR(w._darkness, 1.0 + (c.target - 1.0) * 0.15, 1e-12);
        // Each 0.05 s step keeps 92.5 % of the gap, and 0.925^200 is about 2e-7, so after 200
        // steps the darkness is within 1e-6 of its target.
        for (int i = 0; i < 200; ++i) step(w, 0.05);
        EXPECT_NEAR(w._darkness, c.target, 1e-6);
        // The daylight input is the clock's daylight scaled by the storm darkness.
        EXPECT_NEAR(daylight(), clock.daylight * c.target, 1e-6);
        // Destroying each case's weather keeps its drops and rain sound out of the next case.
        w.destroy();
    }
}

TEST_F(WeatherTest, FirstThunderstormStrikesAtOnceAndTheFlashFades) {
    Weather w(atlas);
    w._timer = 1e6;
    w.set_state(THUNDER);
    recording().clear();
    // The first step both starts the darkening and strikes: 0.05 s eases 7.5 % of the way to 0.5.
    step(w, 0.05);
    // Darkness has barely moved and the flash adds 0.4 x 1.4: nearly the cap.
    const double darkness = 1.0 - 0.5 * 0.075;
    EXPECT_NEAR(w._darkness, darkness, 1e-12);
    // 0.9625 + 0.56 = 1.5225, just under the 1.6 cap checked further on.
    EXPECT_NEAR(daylight(), darkness + 0.4 * 1.4, 1e-6);
    // After a strike the lightning countdown is redrawn between 7 and 20 s.
    EXPECT_GE(w._thunder_t, 7.0);
    EXPECT_LE(w._thunder_t, 20.0);
    const auto thunder = records_of("thunder");
    ASSERT_EQ(thunder.size(), 1u);
    EXPECT_FLOAT_EQ(thunder[0].gain, 0.8f * 0.8f * 0.5f);

    // The flash is gone 0.45 s after the strike; no second strike before the timer runs out.
    for (int i = 0; i < 8; ++i) step(w, 0.05);
    // 0.05 + 8 x 0.05 = 0.45 s after the strike the flash adds nothing, and daylight equals the
    // darkness alone.
    EXPECT_NEAR(daylight(), w._darkness, 1e-6);
    EXPECT_EQ(records_of("thunder").size(), 1u);

    // The light never goes above 1.6.
    w._flash = 2.0;
    // A zero-length step recomputes the light without easing or counting down, so the forced flash
    // alone pushes it to the cap.
    step(w, 0.0);
    EXPECT_FLOAT_EQ(daylight(), 1.6f);

    // A storm started later waits for what is left of the lightning count.
    w.set_state(CLEAR);
    // Set between the two set_state calls, this 3 s countdown survives entering THUNDER: no strike
    // at 2.9 s, one once 3.1 s have passed.
    w._thunder_t = 3.0;
    w.set_state(THUNDER);
    recording().clear();
    step(w, 2.9);
    EXPECT_TRUE(records_of("thunder").empty());
    step(w, 0.2);
    EXPECT_EQ(records_of("thunder").size(), 1u);
}

TEST_F(WeatherTest, SwitchingBetweenRainAndThunderKeepsTheStormRunning) {
    Weather w(atlas);
    w._timer = 1e6;
    w.set_state(RAIN);
    ASSERT_EQ(records_of("rain").size(), 1u);
    step(w, 0.1);
    // Drop 0's height after one step, compared after the switch to show the drops were not
    // respawned.
    const double y0 = w.drops[0]->pos.y;

    w.set_state(THUNDER);  // lightning starts; drops and sound go on
    EXPECT_EQ(records_of("rain").size(), 1u);
    EXPECT_EQ(shown(w), DROPS);
    EXPECT_EQ(w.drops[0]->pos.y, y0);
    EXPECT_EQ(w.drops[0]->_vy, -24.0);
    step(w, 0.05);
    // The first thunder step strikes, so the flash is already positive.
    EXPECT_GT(w._flash, 0.0);

    w.set_state(RAIN);  // lightning ends
    // Back in RAIN the lightning countdown is frozen: 40 s of steps leave it and the strike count
    // unchanged, and the rain clip is not restarted.
    const double thunder_t = w._thunder_t;
    const std::size_t strikes = records_of("thunder").size();
    for (int i = 0; i < 40; ++i) step(w, 1.0);
    EXPECT_EQ(w._thunder_t, thunder_t);
    EXPECT_EQ(records_of("thunder").size(), strikes);
    EXPECT_EQ(records_of("rain").size(), 1u);

    // clear_weather ends the storm at once without waiting for the timer, hides every drop, stops
    // the loop and drops the audio handle.
    w.clear_weather();
    EXPECT_EQ(w.state, CLEAR);
    EXPECT_EQ(shown(w), 0);
    const auto rain = records_of("rain");
    ASSERT_EQ(rain.size(), 2u);
    EXPECT_EQ(rain[1].action, "stop");
    EXPECT_EQ(w._rain_audio, nullptr);
    w.clear_weather();  // already clear: nothing more
    EXPECT_EQ(records_of("rain").size(), 2u);
}

TEST_F(WeatherTest, RainLoopVolumeFollowsTheSoundOption) {
    const struct {
        int option;
        float gain;
    } cases[] = {{80, 0.45f * 0.8f * 0.5f}, {100, 0.225f}, {0, 0.0f}, {250, 0.225f}, {-30, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The gain is 0.45 x option/100 x 0.5 with the option clamped to 0..100: 80 gives 0.18,
        // 100 and 250 give 0.225, 0 and -30 give 0.
        options.sound_volume = c.option;
        recording().clear();
        Weather w(atlas);
        // set_state plays the loop at once, before any update.
        w.set_state(RAIN);
        const auto rain = records_of("rain");
        ASSERT_EQ(rain.size(), 1u);
        EXPECT_EQ(rain[0].action, "play");
        EXPECT_TRUE(rain[0].loop);
        EXPECT_FLOAT_EQ(rain[0].gain, c.gain);
        w.destroy();
        // destroy ends with the loop's stop event.
        EXPECT_EQ(records().back().action, "stop");
    }
}

TEST_F(WeatherTest, StormWithoutARainClipIsSilent) {
    // With the clip deleted before construction the storm gets no audio handle, yet its drops
    // still show, and neither a play nor a stop is recorded.
    std::filesystem::remove(assets.audio_dir() / "rain.wav");
    Weather w(atlas);
    w.set_state(RAIN);
    EXPECT_EQ(w._rain_audio, nullptr);
    step(w, 0.05);
    EXPECT_EQ(shown(w), DROPS);
    w.set_state(CLEAR);
    EXPECT_TRUE(records().empty());
}

TEST_F(WeatherTest, DropsFallAroundThePlayerAndRespawnAtTheTop) {
    Weather w(atlas);
    w._timer = 1e6;
    // Before any storm every drop in the pool is hidden.
    for (const auto& d : w.drops) EXPECT_FALSE(d->enabled());
    w.set_state(RAIN);
    const double dt = 0.05;
    step(w, dt);
    ASSERT_EQ(shown(w), DROPS);
    for (const auto& d : w.drops) {
        EXPECT_EQ(d->_vy, -24.0);
        EXPECT_EQ(d->model(), w.rain_mesh);
        EXPECT_LE(std::hypot(d->pos.x - feet.x, d->pos.z - feet.z), 12.0 + 1e-9);
        // Drops spawn 9 to 13 above the feet and have already fallen 24 x 0.05 = 1.2 in the same
        // step, so they lie between py + 7.8 and py + 11.8.
        EXPECT_GE(d->pos.y, feet.y + 9.0 - 24.0 * dt - 1e-9);
        EXPECT_LT(d->pos.y, feet.y + 13.0 - 24.0 * dt);
        // The quad's front turns to the camera about the vertical axis.
        const glm::dvec3 away = d->pos - camera;
        // A drop turns to the camera about the vertical axis only: its forward has no y, its
        // horizontal cross product with the camera-to-drop vector is zero, and the positive dot
        // product means it points away from the camera.
        const glm::vec3 f = d->forward();
        EXPECT_NEAR(f.y, 0.0f, 1e-6f);
        EXPECT_NEAR(f.x * away.z - f.z * away.x, 0.0, 1e-3);
        EXPECT_GT(f.x * away.x + f.z * away.z, 0.0);
    }
    // Falling 24 blocks a second, a drop passes py - 7 within a second and starts again on top.
    const auto& d0 = w.drops[0];
    double y_before = d0->pos.y;
    step(w, 0.1);
    // One 0.1 s step moves a rain drop down 2.4.
    EXPECT_NEAR(d0->pos.y, y_before - 2.4, 1e-9);
    int steps = 1;
    // From at most py + 11.8 a drop needs fewer than 10 steps of 2.4 to pass py - 7, so 20 steps
    // always reach a respawn, seen as the height going up.
    for (y_before = d0->pos.y; steps < 20; ++steps, y_before = d0->pos.y) {
        step(w, 0.1);
        if (d0->pos.y > y_before) break;
        EXPECT_GE(y_before, feet.y - 7.0);  // it fell on while still above py - 7
    }
    EXPECT_LT(y_before, feet.y - 7.0);
    // The respawn and that step's fall happen together, so the new height is the spawn band
    // shifted down by 2.4.
    EXPECT_GE(d0->pos.y, feet.y + 9.0 - 2.4 - 1e-9);
    EXPECT_LT(d0->pos.y, feet.y + 13.0 - 2.4);

    // Into a cold biome: the quads swap, and each drop keeps its speed until it respawns.
    step(w, 0.01, true);
    // One cold step turns on snow and swaps every drop's mesh at once, while speeds change only as
    // drops respawn.
    EXPECT_TRUE(w.snow);
    for (const auto& d : w.drops) EXPECT_EQ(d->model(), w.snow_mesh);
    int kept = 0;
    for (const auto& d : w.drops) {
        // A drop that respawned in the cold step falls at 3 per second and has moved only 0.03.
        if (d->_vy == -24.0) {
            ++kept;
        } else {
            EXPECT_EQ(d->_vy, -3.0);
            EXPECT_GE(d->pos.y, feet.y + 9.0 - 0.03 - 1e-9);  // respawned just now
        }
    }
    EXPECT_GT(kept, 0);
    // Two seconds is longer than any rain drop at 24 per second needs to fall from its spawn band
    // to below py - 7, so by then every drop has respawned as a flake.
    for (int i = 0; i < 20; ++i) step(w, 0.1, true);
    for (const auto& d : w.drops) EXPECT_EQ(d->_vy, -3.0);
    // Snowflakes sway sideways as they fall.
    const double x_before = d0->pos.x;
    step(w, 0.1, true);
    // The sideways drift of one step is sin((y + z) x 0.6) x 0.6 x dt, taken at the drop's
    // position after the step.
    EXPECT_NEAR(d0->pos.x - x_before, std::sin((d0->pos.y + d0->pos.z) * 0.6) * 0.6 * 0.1, 1e-9);
}

TEST_F(WeatherTest, StormTintsTheSkyAndFogOnlyWhileActive) {
    clock = DayNight(12900.0);  // sunset sky (250, 140, 70)
    clock.update(0.0);
    Weather w(atlas);
    w._timer = 1e6;
    step(w, 0.05);
    // In clear weather the fog is the sky colour unchanged.
    const glm::vec3 sunset = glm::vec3(250, 140, 70) / 255.0f;
    EXPECT_NEAR(glm::distance(fog(), sunset), 0.0f, 1e-6f);
    w.set_state(RAIN);
    step(w, 0.05);
    // A storm keeps 45 % of each sky channel and adds (80, 82, 86): red is 250 x 0.45 + 80 =
    // 192.5, over 255. The window background gets the same colour.
    const glm::vec3 tint((250 * 0.45 + 80) / 255.0, (140 * 0.45 + 82) / 255.0, (70 * 0.45 + 86) / 255.0);
    EXPECT_NEAR(glm::distance(fog(), tint), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(app.background(), tint), 0.0f, 1e-6f);

    // Without a clock the day sky is tinted and daylight is taken as 1.
    w.update(0.05, feet, nullptr, false, camera);
    // With a null clock the day sky (120, 167, 255) gets the same tint.
    const glm::vec3 day_tint((120 * 0.45 + 80) / 255.0, (167 * 0.45 + 82) / 255.0, (255 * 0.45 + 86) / 255.0);
    EXPECT_NEAR(glm::distance(fog(), day_tint), 0.0f, 1e-6f);
    EXPECT_NEAR(daylight(), w._darkness, 1e-6);
}

TEST_F(WeatherTest, ThunderstormByDayBringsOutNoStars) {
    Weather w(atlas);
    w._timer = 1e6;
    w.set_state(THUNDER);
    tv::Sky sky(atlas, clock);
    // Five seconds of a thunderstorm at clock 6000, with the Sky updated alongside.
    for (int i = 0; i < 100; ++i) {
        clock.update(0.05);
        step(w, 0.05);
        sky.update(0.05, camera);
    }
    // Darkness nears 0.5, so the daylight input falls below 0.55, yet every star stays disabled.
    EXPECT_LT(daylight(), 0.55f);
    for (const auto& st : sky.stars) EXPECT_FALSE(st.entity->enabled());
}

TEST_F(WeatherTest, DestroyStopsTheStormAndLetsTheDropsGo) {
    Weather w(atlas);
    const std::size_t before = app.scene().size();
    // The second argument starts the storm as snow, so the drops use the snow mesh from the start.
    w.set_state(THUNDER, true);
    EXPECT_TRUE(w.snow);
    EXPECT_EQ(w.drops[0]->model(), w.snow_mesh);
    w.destroy();
    EXPECT_TRUE(w.drops.empty());
    EXPECT_EQ(records().back().sound, "rain");
    EXPECT_EQ(records().back().action, "stop");
    // The drop entities leave the scene only on the next app step, after which it holds DROPS
    // fewer entities.
    app.step();
    EXPECT_EQ(app.scene().size(), before - DROPS);
    w.destroy();  // twice is harmless
    // Updating after destroy, with no drops left, must not fail.
    step(w, 0.05);
}

TEST(WeatherQuads, BothWindingsOnTheirTiles) {
    const struct {
        double w, h;
        const char* tile;
    } cases[] = {{0.05, 0.9, "rain"}, {0.16, 0.16, "snow_flake"}};
    for (const auto& c : cases) {
        // Positions run from -w to w and -h to h, so w and h are half extents: the rain quad is
        // 0.1 wide and 1.8 tall.
        const auto m = drop_quad(c.w, c.h, c.tile);
        const float w = static_cast<float>(c.w), h = static_cast<float>(c.h);
        EXPECT_EQ(m.positions, (std::vector<float>{-w, -h, 0, w, -h, 0, w, h, 0, -w, h, 0}));
        const auto r = tv::atlas::tile_uv_rect(*tv::atlas::tile(c.tile));
        // The UVs map the tile's rectangle corner for corner onto the four vertices.
        EXPECT_EQ(m.uvs, (std::vector<float>{r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1}));
        // The second pair of triangles repeats the first in reverse winding, so the quad shows
        // from either side when back faces are culled.
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));
        EXPECT_TRUE(m.colors.empty());
    }
}

TEST_F(WeatherTest, AWeatherLetGoWithoutDestroyLeavesNothingBehind) {
    const std::size_t before = app.scene().size();
    {
        Weather w(atlas);
        w.set_state(RAIN);
        tv::Sky sky(atlas, clock);
    }
    EXPECT_EQ(records().back().sound, "rain");
    EXPECT_EQ(records().back().action, "stop");
    // Entity removal waits for the app step, after which the scene is back to its size before the
    // block.
    app.step();
    EXPECT_EQ(app.scene().size(), before);
}
