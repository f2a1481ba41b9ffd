#pragma once
// The player's seven option values as plain data. The game owns the one set that options.txt fills
// and hands it to those that read it: the sound (volumes), the player (look and field of view) and
// the options screen (which steps them). Main thread only.

namespace tv {

struct Options {
    static constexpr double DEFAULT_MOUSE_SENSITIVITY = 130.0;
    static constexpr double DEFAULT_MOUSE_SMOOTHING = 0.5;
    static constexpr double DEFAULT_FOV = 65.0;
    static constexpr int DEFAULT_RENDER_DISTANCE = 4;
    static constexpr int DEFAULT_HELP_SEEN = 0;
    static constexpr int DEFAULT_SOUND_VOLUME = 80;
    static constexpr int DEFAULT_MUSIC_VOLUME = 50;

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
