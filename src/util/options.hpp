#pragma once
// The player's seven option values as plain data. The game owns the one set that options.txt fills
// and hands it to those that read it: the sound (volumes), the player (look and field of view) and
// the options screen (which steps them). Main thread only.
//
// Every option has a range it is kept in: options.txt is clamped into it when read, the options
// screen steps within it, and the player clamps the look values it reads to it too, so that no
// value from a file or from code can turn the view by absurd angles.

#include <algorithm>

namespace tv {

// The closed range lo..hi an option is kept in.
struct OptionRange {
    double lo, hi;
    constexpr double clamp(double v) const { return std::clamp(v, lo, hi); }
    constexpr bool contains(double v) const { return v >= lo && v <= hi; }
};

struct Options {
    static constexpr double DEFAULT_MOUSE_SENSITIVITY = 130.0;
    static constexpr double DEFAULT_MOUSE_SMOOTHING = 0.5;
    static constexpr double DEFAULT_FOV = 65.0;
    static constexpr int DEFAULT_RENDER_DISTANCE = 4;
    static constexpr int DEFAULT_HELP_SEEN = 0;
    static constexpr int DEFAULT_SOUND_VOLUME = 80;
    static constexpr int DEFAULT_MUSIC_VOLUME = 50;

    // The ranges. The options screen steps sensitivity, field of view and the volumes within
    // theirs; smoothing is the factor the player's look can use (at 0 the view would never turn);
    // render_distance is only kept in the file, in chunks; help_seen is a flag.
    static constexpr OptionRange SENSITIVITY_RANGE{40.0, 300.0};
    static constexpr OptionRange SMOOTHING_RANGE{0.05, 1.0};
    static constexpr OptionRange FOV_RANGE{30.0, 90.0};
    static constexpr OptionRange RENDER_DISTANCE_RANGE{1.0, 32.0};
    static constexpr OptionRange HELP_SEEN_RANGE{0.0, 1.0};
    static constexpr OptionRange VOLUME_RANGE{0.0, 100.0};

    double mouse_sensitivity = DEFAULT_MOUSE_SENSITIVITY;  // degrees per window height of mouse motion
    double mouse_smoothing = DEFAULT_MOUSE_SMOOTHING;      // mouse-look smoothing factor
    double fov = DEFAULT_FOV;                              // field of view in degrees
    int render_distance = DEFAULT_RENDER_DISTANCE;         // kept in the file; nothing reads it
    int help_seen = DEFAULT_HELP_SEEN;                     // 1 once the help overlay has been shown
    int sound_volume = DEFAULT_SOUND_VOLUME;               // percent
    int music_volume = DEFAULT_MUSIC_VOLUME;               // percent

    // The defaults, for a reader that was handed no options.
    static const Options& defaults() {
        static const Options d;
        return d;
    }
};

}  // namespace tv
