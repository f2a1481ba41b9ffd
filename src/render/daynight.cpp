/*
 * Maps a tick of the day to a sky colour and a daylight level, and advances the clock. Each update
 * pushes the new values to the window background and to the scene inputs.
 */
#include "render/daynight.hpp"

#include "platform/app.hpp"
#include "render/shaders.hpp"

#include <algorithm>
#include <cmath>

namespace tv {

namespace daynight {

namespace {
glm::dvec3 lerp(const glm::dvec3& a, const glm::dvec3& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
}  // namespace

// Day lasts until 12000. Over 12000..13800 the sky turns to sunset in the first half and on to
// night in the second, while daylight falls linearly over the whole span: at 12900 (f = 0.5) the
// sky is the sunset colour and daylight is 0.64. Dawn, 22200..24000, goes straight from night to
// day.
Phase phase(double t) {
    if (t < 12000.0) return {DAY_SKY, DAY_LIGHT};
    if (t < 13800.0) {
        const double f = (t - 12000.0) / 1800.0;
        const glm::dvec3 toward_sunset = lerp(DAY_SKY, SUNSET_SKY, std::min(1.0, 2.0 * f));
        return {lerp(toward_sunset, NIGHT_SKY, std::max(0.0, 2.0 * f - 1.0)), DAY_LIGHT + (NIGHT_LIGHT - DAY_LIGHT) * f};
    }
    if (t < 22200.0) return {NIGHT_SKY, NIGHT_LIGHT};
    const double f = (t - 22200.0) / 1800.0;
    return {lerp(NIGHT_SKY, DAY_SKY, f), NIGHT_LIGHT + (DAY_LIGHT - NIGHT_LIGHT) * f};
}

}  // namespace daynight

DayNight::DayNight(double start) : time(start), sky(daynight::DAY_SKY), daylight(daynight::DAY_LIGHT) {}

void DayNight::update(double dt) {
    // fmod keeps the sign of its argument, so a negative step is wrapped up by one whole day on
    // the next line.
    double t = std::fmod(time + dt * daynight::TICKS_PER_SEC, daynight::DAY_LENGTH);
    if (t < 0.0) t += daynight::DAY_LENGTH;
    if (!(t < daynight::DAY_LENGTH)) t = 0.0;  // a tiny negative remainder rounds up to a full day
    time = t;
    const daynight::Phase p = daynight::phase(time);
    sky = p.sky;
    daylight = p.daylight;
    const glm::vec3 rgb(sky / 255.0);
    if (platform::App* a = platform::App::current()) a->set_background(rgb);
    set_scene_inputs(static_cast<float>(daylight), rgb);
}

}  // namespace tv
