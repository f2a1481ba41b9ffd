/*
 * Turns WAV files into playable sounds through OpenAL. The constructor opens the default device
 * and a context. Each load decodes a file into a buffer bound to its own source, wrapped in an
 * AlSound. With no context, or when OpenAL cannot make the buffer or source, a SilentSound is
 * handed back instead. Sounds hold a weak copy of the `alive_` token, so a sound that outlives the
 * audio object makes no OpenAL calls.
 */
#include "platform/sdl/openal_audio.hpp"

#include "platform/wav.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tv::platform::sdl {

namespace {

// Handed out when there is no device or the OpenAL objects could not be made. The base class still
// holds its parameters, but nothing is played.
class SilentSound : public Sound {
public:
    using Sound::Sound;
    bool playing() const override { return false; }

protected:
    void on_params() override {}
    void on_play() override {}
    void on_stop() override {}
};

class AlSound : public Sound {
public:
    AlSound(std::string name, std::weak_ptr<int> alive, ALuint buffer, ALuint source)
        : Sound(std::move(name)), alive_(std::move(alive)), buffer_(buffer), source_(source) {
        // Pushes the Sound's current gain, pitch and loop into the new source, so it starts out
        // matching them.
        on_params();
    }
    ~AlSound() override {
        // Once the token has expired, the context these names belong to is destroyed, so there is
        // nothing left to delete.
        if (alive_.expired()) return;
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        alDeleteBuffers(1, &buffer_);
    }
    bool playing() const override {
        if (alive_.expired()) return false;
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

protected:
    void on_params() override {
        if (alive_.expired()) return;
        alSourcef(source_, AL_GAIN, gain());
        // OpenAL rejects a pitch of zero or below, so it is held at 0.01 or more.
        alSourcef(source_, AL_PITCH, std::max(0.01f, pitch()));
        alSourcei(source_, AL_LOOPING, loop() ? AL_TRUE : AL_FALSE);
    }
    void on_play() override {
        if (alive_.expired()) return;
        // Rewinding first makes a play call on a sound that is already playing start it again from
        // the top.
        alSourceRewind(source_);
        alSourcePlay(source_);
    }
    void on_stop() override {
        if (!alive_.expired()) alSourceStop(source_);
    }

private:
    std::weak_ptr<int> alive_;
    ALuint buffer_;
    ALuint source_;
};

// ALSA's own complaints (a machine without a sound card gets eight lines of them as the audio
// library looks for a device) go nowhere: whether there is sound is said once, below.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

OpenAlAudio::OpenAlAudio() {
    // The audio library's log, too, stays quiet unless the player asks for it.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    snd_lib_error_set_handler(quiet_alsa);
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        std::fputs("no sound device: the game plays without sound\n", stderr);
        return;
    }
    // No effect sends: the game plays its clips dry, and every source carries the state of each
    // send it could use.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    // Whatever was made is released, so `context_` stays null and `has_device()` reports false.
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        std::fputs("no sound device: the game plays without sound\n", stderr);
        return;
    }
    device_ = dev;
    context_ = ctx;
    alive_ = std::make_shared<int>(0);
}

OpenAlAudio::~OpenAlAudio() {
    // Expires the token before the context goes, so sounds still held elsewhere stop touching
    // OpenAL from here on.
    alive_.reset();
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

std::shared_ptr<Sound> OpenAlAudio::load(const std::filesystem::path& wav) {
    auto data = load_wav(wav);
    if (!data) return nullptr;
    const std::string name = wav.stem().string();
    if (!context_) return std::make_shared<SilentSound>(name);
    // Clears any earlier error, so the checks below see only this load's calls.
    alGetError();
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return std::make_shared<SilentSound>(name);
    // Any channel count but 2 is loaded as mono. The size is in bytes: 1000 samples give 2000.
    alBufferData(buffer, data->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data->samples.data(),
                 static_cast<ALsizei>(data->samples.size() * sizeof(std::int16_t)), data->sample_rate);
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return std::make_shared<SilentSound>(name);
    }
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    return std::make_shared<AlSound>(name, alive_, buffer, source);
}

}  // namespace tv::platform::sdl
