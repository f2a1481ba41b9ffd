#pragma once
// Sound through OpenAL Soft. Without a device every clip is silent and never playing, and one
// line on the error stream says so; the sound libraries' own messages are kept off it.

#include "platform/audio.hpp"

#include <memory>

namespace tv::platform::sdl {

class OpenAlAudio : public Audio {
public:
    OpenAlAudio();
    ~OpenAlAudio() override;
    std::shared_ptr<Sound> load(const std::filesystem::path& wav) override;
    bool has_device() const { return context_ != nullptr; }

private:
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::shared_ptr<int> alive_;  // sounds check it before touching the context
};

}  // namespace tv::platform::sdl
