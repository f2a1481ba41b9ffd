#pragma once
// The world clock: time of day in ticks (20 a second, 24000 a day), the sky colour and the
// daylight that belong to it, and the night flag that mobs read.

#include "config.hpp"

#include <glm/glm.hpp>

namespace tv {

namespace daynight {
inline constexpr double DAY_LENGTH = 24000.0;
inline constexpr double TICKS_PER_SEC = TPS;
inline constexpr double DAY_LIGHT = 1.0;
inline constexpr double NIGHT_LIGHT = 0.28;
// Sky colours on the 0..255 scale.
inline const glm::dvec3 DAY_SKY{120.0, 167.0, 255.0};
inline const glm::dvec3 SUNSET_SKY{250.0, 140.0, 70.0};
inline const glm::dvec3 NIGHT_SKY{8.0, 10.0, 28.0};

struct Phase {
    glm::dvec3 sky;  // 0..255
    double daylight;
};
// The sky colour and daylight of time t (ticks, 0 <= t < 24000).
Phase phase(double t);
}  // namespace daynight

class DayNight {
public:
    explicit DayNight(double start = 1000.0);

    // Advances the clock by dt seconds, recomputes the sky and daylight, and pushes them to the
    // window background and the scene inputs `fog_color` and `daylight` of the current App.
    void update(double dt);
    // 13000 <= time < 23000.
    bool is_night() const { return time >= 13000.0 && time < 23000.0; }

    double time;      // ticks; may be set directly, the next update brings sky and daylight in line
    glm::dvec3 sky;   // 0..255
    double daylight;
};

}  // namespace tv
