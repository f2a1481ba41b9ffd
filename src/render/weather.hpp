#pragma once
// The overworld's weather: clear spells and storms (rain or thunder) one after another, 130 drops
// falling around the player (rain streaks, or snowflakes in a cold biome), a darker scene during
// storms, lightning flashes with thunder, and the looping rain sound. Nothing of it is saved: a
// world starts clear. One Weather per running world; main thread only.

#include "platform/audio.hpp"
#include "platform/entity.hpp"
#include "render/daynight.hpp"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tv::weather {

inline constexpr int CLEAR = 0;
inline constexpr int RAIN = 1;
inline constexpr int THUNDER = 2;
inline constexpr int DROPS = 130;
inline constexpr double RADIUS = 12.0;  // drops appear within this distance of the player

inline constexpr double RAIN_SPEED = 24.0;  // blocks a second
inline constexpr double SNOW_SPEED = 3.0;
inline constexpr double RAIN_DARKNESS = 0.72;
inline constexpr double THUNDER_DARKNESS = 0.5;
inline constexpr double FLASH_SECONDS = 0.45;
inline constexpr double FLASH_GAIN = 1.4;
inline constexpr double MAX_DAYLIGHT = 1.6;
inline constexpr double RAIN_VOLUME = 0.45;
inline constexpr double THUNDER_VOLUME = 0.8;

// A drop quad of half-width w and half-height h on an atlas tile, drawn from both sides.
platform::MeshData drop_quad(double w, double h, std::string_view tile);

// A falling drop: its own vertical speed (blocks a second, 0 until it first respawns) and its
// world position kept in double precision.
class Drop : public platform::Entity {
public:
    double _vy = 0.0;
    glm::dvec3 pos{0.0};
};

}  // namespace tv::weather

namespace tv {

class Weather {
public:
    // Builds the two drop quads and the hidden drops on the terrain atlas `texture`.
    explicit Weather(std::shared_ptr<const platform::Texture> texture);
    ~Weather();
    Weather(const Weather&) = delete;
    Weather& operator=(const Weather&) = delete;

    // Sets the state (and first the snow flag, when given); starts or stops a storm as `active`
    // changes, or swaps the drops' quad when a storm goes on.
    void set_state(int st, std::optional<bool> snow = std::nullopt);
    // Clear weather now when a storm runs (the player left the overworld).
    void clear_weather();
    // The per-frame step. `feet` is the player's feet position, `daynight` the world clock or
    // nullptr, `biome_cold` whether the player stands in a cold biome, `camera` the camera's world
    // position. Sets the scene's daylight every frame, and the sky tint and the drops while a
    // storm runs.
    void update(double dt, const glm::dvec3& feet, const DayNight* daynight, bool biome_cold, const glm::dvec3& camera);
    // Stops the storm and destroys every drop (the destructor does it too).
    void destroy();

    std::shared_ptr<const platform::Texture> texture;
    int state = weather::CLEAR;
    double _timer;  // seconds left in the current spell; the weather command writes it
    bool snow = false;
    bool active = false;
    double _darkness = 1.0;
    double _thunder_t = 0.0;
    double _flash = 0.0;
    std::shared_ptr<platform::Sound> _rain_audio;
    std::shared_ptr<const platform::Mesh> rain_mesh, snow_mesh;
    std::vector<std::shared_ptr<weather::Drop>> drops;

private:
    void start_storm();
    void stop_storm();
    const std::shared_ptr<const platform::Mesh>& current_mesh() const { return snow ? snow_mesh : rain_mesh; }
};

}  // namespace tv
