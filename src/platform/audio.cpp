/*
 * Sound setters store their value and tell the subclass through on_params; play and stop go
 * through on_play and on_stop. RecordingAudio shares one State with every sound it loads: sounds
 * append records to its log, and finish_all reaches them through weak pointers.
 */
#include "platform/audio.hpp"

#include "platform/assets.hpp"
#include "platform/wav.hpp"

#include <algorithm>

namespace tv::platform {

void Sound::set_volume(float volume) {
    // Volume is clamped at 0; pitch is stored as given.
    volume_ = std::max(0.0f, volume);
    on_params();
}

void Sound::set_pitch(float rate) {
    pitch_ = rate;
    on_params();
}

void Sound::set_loop(bool on) {
    loop_ = on;
    on_params();
}

void Sound::play() { on_play(); }
void Sound::stop() { on_stop(); }

std::shared_ptr<Sound> Audio::load_named(std::string_view name) {
    auto path = find_asset(std::string(name) + ".wav");
    if (!path) return nullptr;
    return load(*path);
}

struct RecordingAudio::State {
    std::vector<Record> log;
    std::vector<std::weak_ptr<Sound>> sounds;
};

namespace {
class RecordingSound : public Sound {
public:
    RecordingSound(std::string name, std::shared_ptr<RecordingAudio::State> st) : Sound(std::move(name)), st_(std::move(st)) {}
    bool playing() const override { return playing_; }
    void finish() { playing_ = false; }

protected:
    void on_params() override {}
    void on_play() override {
        playing_ = true;
        // The gain recorded is MASTER_GAIN times the volume at play time, 0.5 for volume 1.
        st_->log.push_back({name(), "play", gain(), pitch(), loop()});
    }
    void on_stop() override {
        playing_ = false;
        st_->log.push_back({name(), "stop", gain(), pitch(), loop()});
    }

private:
    std::shared_ptr<RecordingAudio::State> st_;
    bool playing_ = false;
};
}  // namespace

RecordingAudio::RecordingAudio() : state_(std::make_shared<State>()) {}

std::shared_ptr<Sound> RecordingAudio::load(const std::filesystem::path& wav) {
    // The file must read as WAV, but only its name is kept: sounds/hit.wav becomes a clip named
    // hit.
    if (!load_wav(wav)) return nullptr;
    auto s = std::make_shared<RecordingSound>(wav.stem().string(), state_);
    // Expired entries are pruned at each load so released sounds do not pile up.
    std::erase_if(state_->sounds, [](const auto& w) { return w.expired(); });
    state_->sounds.push_back(s);
    return s;
}

const std::vector<RecordingAudio::Record>& RecordingAudio::records() const { return state_->log; }

void RecordingAudio::clear() { state_->log.clear(); }

void RecordingAudio::finish_all() {
    for (auto& w : state_->sounds)
        if (auto s = w.lock()) static_cast<RecordingSound&>(*s).finish();
}

}  // namespace tv::platform
