#pragma once
// Sound effects and background music. One SoundManager lives for the whole run: `init` loads
// every clip of assets/audio at start-up, and the module functions do nothing while there is no
// manager (before init, after a failed init, or after `shutdown`), so any code may call them.
// Volumes follow the sound and music values of the options the caller hands over (`set_options`).
// Main thread only.

#include "platform/audio.hpp"
#include "util/options.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tv::sound {

inline constexpr double PITCH_LOW = 0.92;  // range of the random pitch of block sounds
inline constexpr double PITCH_HIGH = 1.08;

// The sound material of a block id: "wood", "grass", "sand", "gravel", "cloth", "glass" or "stone".
const char* material_of(int bid);

// The options whose volumes every sound follows, read again at each play; the caller keeps them
// alive until it hands over others. Null (as at start-up) follows the defaults.
void set_options(const Options* options);

// The sound-volume option as a factor 0..1; the music-volume option likewise.
double sound_factor();
double music_factor();

class SoundManager {
public:
    // Loads every "*.wav" of `root`/assets/audio through `audio`; a missing folder gives no clips.
    SoundManager(const std::filesystem::path& root, platform::Audio& audio);

    // Plays clip `name` at volume x the sound factor and playback rate `pitch`, from its start.
    void play(std::string_view name, double volume = 1.0, double pitch = 1.0);
    // Plays kind + "_" + the block's material (kind + "_stone" when that clip is missing) at a
    // random pitch. `kind` is "dig" or "step".
    void play_block(int bid, std::string_view kind, double volume = 1.0);
    // The background music timer; call once a frame while a world is played.
    void music_tick(double dt);

    std::map<std::string, std::shared_ptr<platform::Sound>, std::less<>> clips;
    std::shared_ptr<platform::Sound> _music;
    double _music_t;  // seconds until the next track may start
};

// The manager, or nullptr.
SoundManager* manager();

// Makes the manager from the program's root directory and the audio of `audio` (the current App's
// when nullptr). Any failure leaves no manager. Returns it.
SoundManager* init(const std::filesystem::path& root, platform::Audio* audio = nullptr);
void play(std::string_view name, double volume = 1.0, double pitch = 1.0);
void play_block(int bid, std::string_view kind, double volume = 1.0);
void music_tick(double dt);
// Lets the manager go; the module functions do nothing again.
void shutdown();

}  // namespace tv::sound
