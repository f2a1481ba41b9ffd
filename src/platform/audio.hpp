#pragma once
// Audio clips behind an interface: the SDL build plays them through OpenAL, tests use
// RecordingAudio. Every volume handed to a clip is played at MASTER_GAIN times that volume.
// Without an audio device clips load and play silently; nothing is ever an error.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

inline constexpr float MASTER_GAIN = 0.5f;

class Sound {
public:
    explicit Sound(std::string name) : name_(std::move(name)) {}
    virtual ~Sound() = default;

    const std::string& name() const { return name_; }
    void set_volume(float volume);  // negative counts as 0
    float volume() const { return volume_; }
    float gain() const { return MASTER_GAIN * volume_; }  // what is actually played
    void set_pitch(float rate);     // playback rate; 1 is normal
    float pitch() const { return pitch_; }
    void set_loop(bool on);
    bool loop() const { return loop_; }

    void play();  // from the start; a clip still sounding restarts
    void stop();
    virtual bool playing() const = 0;

protected:
    virtual void on_params() = 0;  // gain, pitch or loop changed
    virtual void on_play() = 0;
    virtual void on_stop() = 0;

private:
    std::string name_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
};

class Audio {
public:
    virtual ~Audio() = default;
    // A clip from a WAV file, named after the file without its extension; nullptr when the file
    // is missing or not a WAV file we read.
    virtual std::shared_ptr<Sound> load(const std::filesystem::path& wav) = 0;
    // A clip found by name (name + ".wav") anywhere under the asset folder's `assets`.
    std::shared_ptr<Sound> load_named(std::string_view name);
};

// Keeps a log of what was played instead of making sound.
class RecordingAudio : public Audio {
public:
    struct Record {
        std::string sound;
        std::string action;  // "play" or "stop"
        float gain;          // MASTER_GAIN x volume
        float pitch;
        bool loop;
    };

    RecordingAudio();
    std::shared_ptr<Sound> load(const std::filesystem::path& wav) override;
    const std::vector<Record>& records() const;
    void clear();
    void finish_all();  // every clip stops as if it had played to its end

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tv::platform
