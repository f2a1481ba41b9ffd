/*
 * Maps block ids to sound materials, loads WAV clips into a SoundManager keyed by file name
 * without ".wav", and plays them scaled by the volume options. A single manager lives in a
 * function-local unique_ptr; the free play, play_block and music_tick forward to it and do nothing
 * while it is empty. The options arrive as a raw pointer that is read again on each play, so a
 * volume change applies to the next sound. A countdown starts a random "calm" clip whenever it
 * runs out and no track is playing.
 */
#include "render/sound.hpp"

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "world/random.hpp"

#include <algorithm>
#include <exception>
#include <vector>

namespace tv::sound {

namespace {

// A linear search, enough for the short lists material_of passes.
bool in(int bid, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), bid) != ids.end(); }

// 150 gives 1.0, -10 gives 0.0, 50 gives 0.5.
double percent_factor(int percent) { return std::clamp(percent / 100.0, 0.0, 1.0); }

// Not owned: whoever called set_options keeps it alive.
const Options* options_in_use = nullptr;

const Options& options() { return options_in_use ? *options_in_use : Options::defaults(); }

}  // namespace

// The first list that holds the id wins; any id in none of them, unknown ones included, sounds
// like stone.
const char* material_of(int bid) {
    if (in(bid, {PLANKS, LOG_OAK, LOG_SPRUCE, LOG_BIRCH, CRAFTING_TABLE})) return "wood";
    if (in(bid, {GRASS, DIRT, MYCELIUM, LEAVES_OAK, LEAVES_SPRUCE, LEAVES_BIRCH, SOUL_SOIL})) return "grass";
    if (in(bid, {SAND, SANDSTONE, SOUL_SAND})) return "sand";
    if (bid == GRAVEL) return "gravel";
    if (in(bid, {WOOL, BED, SNOW_LAYER})) return "cloth";
    if (in(bid, {GLASS, ICE})) return "glass";
    return "stone";
}

void set_options(const Options* o) { options_in_use = o; }

double sound_factor() { return percent_factor(options().sound_volume); }
double music_factor() { return percent_factor(options().music_volume); }

// The first track may start after 8..25 s. The error_code overloads keep a missing or unreadable
// folder from throwing and leave clips empty. The suffix test is case-sensitive, so "x.WAV" is
// skipped, and "rain.wav" is stored as "rain".
SoundManager::SoundManager(const std::filesystem::path& root, platform::Audio& audio) : _music_t(rng::uniform(8.0, 25.0)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = root / "assets" / "audio";
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string file = it->path().filename().string();
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".wav") != 0) continue;
        try {
            if (auto clip = audio.load(it->path())) {
                clip->set_loop(false);
                clips.emplace(file.substr(0, file.size() - 4), std::move(clip));
            }
        } catch (const std::exception&) {
            // An unreadable clip is simply absent.
        }
    }
}

// A muted factor returns before the lookup; playing a clip again restarts it from its start.
void SoundManager::play(std::string_view name, double volume, double pitch) {
    const double factor = sound_factor();
    if (factor <= 0.0) return;
    auto it = clips.find(name);
    if (it == clips.end()) return;
    try {
        it->second->set_volume(static_cast<float>(volume * factor));
        it->second->set_pitch(static_cast<float>(pitch));
        it->second->play();
    } catch (const std::exception&) {
        // Playback failures are silent.
    }
}

// PLANKS with kind "dig" gives "dig_wood"; when neither that nor "dig_stone" is loaded, play finds
// nothing and stays silent.
void SoundManager::play_block(int bid, std::string_view kind, double volume) {
    std::string name = std::string(kind) + "_" + material_of(bid);
    if (!clips.contains(name)) name = std::string(kind) + "_stone";
    const double pitch = rng::uniform(PITCH_LOW, PITCH_HIGH);
    play(name, volume, pitch);
}

// The countdown is paused while muted or while a track plays. When it runs out it is reset to
// 45..90 s even if no "calm" clip exists, so the search repeats only that often. A track that
// fails to start is dropped.
void SoundManager::music_tick(double dt) {
    const double factor = music_factor();
    if (factor <= 0.0) return;
    if (_music && _music->playing()) return;
    _music_t -= dt;
    if (_music_t > 0.0) return;
    _music_t = rng::uniform(45.0, 90.0);
    std::vector<std::shared_ptr<platform::Sound>> tracks;
    for (const auto& [name, clip] : clips)
        if (name.starts_with("calm")) tracks.push_back(clip);
    if (tracks.empty()) return;
    _music = tracks[static_cast<std::size_t>(rng::choice(static_cast<int>(tracks.size())))];
    try {
        _music->set_volume(static_cast<float>(factor));
        _music->set_pitch(1.0f);
        _music->play();
    } catch (const std::exception&) {
        _music.reset();
    }
}

namespace {
// Created on first use and destroyed at program exit unless shutdown ran first.
std::unique_ptr<SoundManager>& mgr_slot() {
    static std::unique_ptr<SoundManager> _mgr;
    return _mgr;
}
}  // namespace

SoundManager* manager() { return mgr_slot().get(); }

// The old manager goes first, so a throwing constructor or a missing App leaves none.
SoundManager* init(const std::filesystem::path& root, platform::Audio* audio) {
    mgr_slot().reset();
    if (!audio) {
        platform::App* app = platform::App::current();
        if (!app) return nullptr;
        audio = &app->audio();
    }
    try {
        mgr_slot() = std::make_unique<SoundManager>(root, *audio);
    } catch (const std::exception&) {
        mgr_slot().reset();
    }
    return mgr_slot().get();
}

void play(std::string_view name, double volume, double pitch) {
    if (auto* m = manager()) m->play(name, volume, pitch);
}

void play_block(int bid, std::string_view kind, double volume) {
    if (auto* m = manager()) m->play_block(bid, kind, volume);
}

void music_tick(double dt) {
    if (auto* m = manager()) m->music_tick(dt);
}

void shutdown() { mgr_slot().reset(); }

}  // namespace tv::sound
