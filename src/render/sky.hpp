#pragma once
// The overworld's sky objects: a sun and a moon that circle the camera opposite each other as the
// clock runs, 70 fixed stars that come out at night, and a tiled cloud layer drifting overhead.
// The background colour, fog colour and daylight belong to the clock and the weather, not here.
// One Sky per running world; main thread only.

#include "platform/entity.hpp"
#include "render/daynight.hpp"

#include <glm/glm.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace tv::sky {

inline constexpr double DIST = 260.0;     // distance of sun, moon and stars from the camera
inline constexpr double CLOUD_Y = 108.0;  // height of the cloud layer
inline constexpr int CLOUD_TILE = 26;     // side of one cloud cell
inline constexpr int CLOUD_GRID = 9;      // cells along each side of the layer
inline constexpr int STAR_COUNT = 70;
inline constexpr std::uint32_t STAR_SEED = 1234;
inline constexpr double SUN_SIZE = 34.0;
inline constexpr double MOON_SIZE = 26.0;
inline constexpr double STAR_SIZE = 2.2;
inline constexpr double CLOUD_SPEED = 0.6;  // blocks a second towards +x
inline constexpr double NIGHT_BELOW = 0.55;  // clock daylight under which the stars show

// A square of side `size` centred on the origin in the xy plane, on the atlas tile `tile`.
platform::MeshData sky_quad(double size, std::string_view tile);
// The whole cloud layer: one quad per occupied cell of the 9 x 9 grid.
platform::MeshData cloud_mesh();
// Whether cloud cell (i, j) holds a quad.
constexpr bool cloud_cell(int i, int j) {
    const int r = (7 * i + 13 * j) % 5;
    return r == 3 || r == 4;
}
// Unit direction of the sun at clock time `time` (ticks).
glm::dvec3 sun_direction(double time);
// The star directions every sky uses, from a generator of their own.
std::vector<glm::dvec3> star_directions();
// x rounded to the nearest integer, a half going to the even neighbour.
double round_half_even(double x);

}  // namespace tv::sky

namespace tv {

class Sky {
public:
    // `texture` is the terrain atlas; `daynight` the world's clock, which must outlive the sky.
    Sky(std::shared_ptr<const platform::Texture> texture, const DayNight& daynight);
    ~Sky() { destroy(); }
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;

    // Places everything around the camera at `cam_pos` (world position); dt in seconds.
    void update(double dt, const glm::dvec3& cam_pos);
    // Shows or hides the sun, the moon, the clouds and every star alike.
    void set_visible(bool flag);
    // Destroys every sky entity (the destructor does it too); the sky does nothing afterwards.
    void destroy();

    struct Star {
        std::shared_ptr<platform::Entity> entity;
        glm::dvec3 dir;
    };

    const DayNight* daynight;
    std::shared_ptr<platform::Entity> sun, moon;
    std::vector<Star> stars;
    std::shared_ptr<platform::Entity> clouds;
    double _cloud_t = 0.0;

private:
    bool destroyed_ = false;
};

}  // namespace tv
