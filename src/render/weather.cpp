/*
 * Runs the weather cycle. A timer alternates clear spells with rain or thunder; during a storm a
 * fixed pool of DROPS entities falls around the player, a looping rain sound plays, and the
 * scene's daylight, background and fog colour are dimmed and tinted grey. set_state is the one
 * place storms start and stop, through start_storm and stop_storm, and it also re-applies the drop
 * mesh when rain and snow swap. update is meant to run every frame and writes the daylight input
 * on every call, storm or not.
 */
#include "render/weather.hpp"

#include "platform/app.hpp"
#include "render/atlas.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"
#include "world/random.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tv::weather {

// w and h are half-extents, so rain is 0.1 wide and 1.8 tall. The second triangle pair repeats the
// first in reverse winding, so the quad shows from either side; no vertex colours are set.
platform::MeshData drop_quad(double w, double h, std::string_view tile) {
    const atlas::UvRect r = atlas::tile_uv_rect(atlas::tile(tile).value_or(atlas::world_tile("cobblestone")));
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    platform::MeshData m;
    m.positions = {-fw, -fh, 0.0f, fw, -fh, 0.0f, fw, fh, 0.0f, -fw, fh, 0.0f};
    m.uvs = {r.u0, r.v0, r.u1, r.v0, r.u1, r.v1, r.u0, r.v1};
    m.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    m.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return m;
}

}  // namespace tv::weather

namespace tv {

using weather::CLEAR;
using weather::RAIN;
using weather::THUNDER;

// The first spell ends after 60..200 s. Every drop shares one mesh and the texture and starts
// hidden.
Weather::Weather(std::shared_ptr<const platform::Texture> tex)
    : texture(std::move(tex)), _timer(rng::uniform(60.0, 200.0)) {
    rain_mesh = platform::Mesh::make(weather::drop_quad(0.05, 0.9, "rain"));
    snow_mesh = platform::Mesh::make(weather::drop_quad(0.16, 0.16, "snow_flake"));
    drops.reserve(weather::DROPS);
    for (int i = 0; i < weather::DROPS; ++i) {
        auto d = platform::spawn<weather::Drop>();
        d->set_model(rain_mesh);
        d->set_texture(texture);
        d->set_shader(chunk_shader());
        d->set_two_sided(true);
        d->set_enabled(false);
        drops.push_back(std::move(d));
    }
}

// A weather that goes away without destroy() must not leave the rain loop or its drops behind.
Weather::~Weather() { destroy(); }

// An empty snow_flag keeps the current choice. Three cases: a storm starts, a storm ends, or a
// storm goes on, when current_mesh() is re-applied so a rain-to-snow change shows at once.
void Weather::set_state(int st, std::optional<bool> snow_flag) {
    if (snow_flag) snow = *snow_flag;
    const bool was_active = active;
    state = st;
    active = st != CLEAR;
    if (active && !was_active) {
        start_storm();
    } else if (!active && was_active) {
        stop_storm();
    } else if (active) {
        for (auto& d : drops) d->set_model(current_mesh());
    }
}

// Already clear: nothing to do.
void Weather::clear_weather() {
    if (active) set_state(CLEAR);
}

// _vy = 0 marks each drop for respawn on the next update. Without an App there is no rain sound;
// its volume is fixed here, so a later volume change reaches it only in the next storm.
void Weather::start_storm() {
    for (auto& d : drops) {
        d->set_model(current_mesh());
        d->_vy = 0.0;
        d->set_enabled(true);
    }
    _rain_audio.reset();
    if (platform::App* app = platform::App::current()) {
        _rain_audio = app->audio().load_named("rain");
        if (_rain_audio) {
            _rain_audio->set_loop(true);
            _rain_audio->set_volume(static_cast<float>(weather::RAIN_VOLUME * sound::sound_factor()));
            _rain_audio->play();
        }
    }
}

void Weather::stop_storm() {
    for (auto& d : drops) d->set_enabled(false);
    if (_rain_audio) {
        _rain_audio->stop();
        _rain_audio.reset();
    }
}

void Weather::update(double dt, const glm::dvec3& feet, const DayNight* daynight, bool biome_cold, const glm::dvec3& camera) {
    // 1. The spell timer ends the current spell.
    _timer -= dt;
    if (_timer <= 0.0) {
        if (state == CLEAR) {
            // 30% of storms are thunder; a storm lasts 45..150 s, a clear spell 120..360 s.
            set_state(rng::random() < 0.3 ? THUNDER : RAIN, biome_cold);
            _timer = rng::uniform(45.0, 150.0);
        } else {
            set_state(CLEAR);
            _timer = rng::uniform(120.0, 360.0);
        }
    }

    // 2. Snow in cold biomes, rain elsewhere.
    if (active && snow != biome_cold) set_state(state, biome_cold);

    // 3. Storms darken the scene, easing towards the target.
    const double target = !active ? 1.0 : (state == THUNDER ? weather::THUNDER_DARKNESS : weather::RAIN_DARKNESS);
    // Closes a share min(1, 1.5 dt) of the gap each frame: at 60 fps that is 2.5%, and a frame of
    // 2/3 s or longer jumps straight to the target.
    _darkness += (target - _darkness) * std::min(1.0, 1.5 * dt);

    // 4. Lightning.
    if (state == THUNDER) {
        _thunder_t -= dt;
        // Each strike sets the next 7..20 s later; the countdown runs only during thunder.
        if (_thunder_t <= 0.0) {
            _thunder_t = rng::uniform(7.0, 20.0);
            _flash = weather::FLASH_SECONDS;
            sound::play("thunder", weather::THUNDER_VOLUME);
        }
    }

    // 5. A flash fades out over its seconds.
    double flash = 0.0;
    if (_flash > 0.0) {
        _flash -= dt;
        // The added brightness falls linearly from FLASH_SECONDS x FLASH_GAIN to 0.
        flash = std::max(0.0, _flash) * weather::FLASH_GAIN;
    }

    // 6. The scene's daylight.
    const double base = daynight ? daynight->daylight : 1.0;
    platform::App* app = platform::App::current();
    if (app) app->root().set_shader_input("daylight", static_cast<float>(std::min(weather::MAX_DAYLIGHT, base * _darkness + flash)));

    // While clear, the background and fog colour are left as others set them.
    if (!active) return;

    // 7. A grey tint over the sky and the fog, then the drops.
    const glm::dvec3 sky = daynight ? daynight->sky : daynight::DAY_SKY;
    // 45% of each sky channel (0..255) plus a grey bias: a channel of 255 gives (114.75 + 80) /
    // 255, about 0.76.
    const glm::vec3 tint(static_cast<float>((sky.x * 0.45 + 80.0) / 255.0), static_cast<float>((sky.y * 0.45 + 82.0) / 255.0),
                         static_cast<float>((sky.z * 0.45 + 86.0) / 255.0));
    if (app) {
        app->set_background(tint);
        app->root().set_shader_input("fog_color", tint);
    }

    const double speed = snow ? weather::SNOW_SPEED : weather::RAIN_SPEED;
    const glm::vec3 cam(camera);
    for (auto& d : drops) {
        if (!d->enabled()) continue;
        // A drop respawns when new or once 7 below the feet, 9..13 above them. Taking r uniformly
        // puts as many drops near the centre as near the rim, so they are densest close to the
        // player.
        if (d->_vy == 0.0 || d->pos.y < feet.y - 7.0) {
            const double a = 2.0 * std::numbers::pi * rng::random();
            const double r = weather::RADIUS * rng::random();
            d->pos.x = feet.x + r * std::cos(a);
            d->pos.z = feet.z + r * std::sin(a);
            d->pos.y = feet.y + 9.0 + 4.0 * rng::random();
            d->_vy = -speed;
        }
        d->pos.y += d->_vy * dt;
        // Snowflakes sway along x as they fall.
        if (snow) d->pos.x += std::sin((d->pos.y + d->pos.z) * 0.6) * 0.6 * dt;
        d->set_position(glm::vec3(d->pos));
        d->face_yaw(cam);
    }
}

// The pool is emptied, so a second call, such as the destructor's, iterates nothing.
void Weather::destroy() {
    if (active) stop_storm();
    if (_rain_audio) {
        _rain_audio->stop();
        _rain_audio.reset();
    }
    for (auto& d : drops) d->destroy();
    drops.clear();
}

}  // namespace tv
