#pragma once
// The real backend: an SDL2 window with an OpenGL 2.1 context (through libepoxy) and OpenAL
// sound. The game installs it at start: App app(sdl::make_backend(), config).

#include "platform/backend.hpp"
#include "platform/image.hpp"

#include <chrono>
#include <memory>
#include <optional>

struct SDL_Window;

namespace tv::platform::sdl {

class GlRenderer;

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    void open(const WindowConfig& config) override;  // throws std::runtime_error without a display
    bool poll(std::vector<KeyEvent>& events, PointerState& pointer) override;
    double frame_seconds() override;
    glm::ivec2 window_size() const override;
    void set_mouse(bool locked, bool visible) override;
    void draw(const Scene& scene, const glm::vec3& background) override;
    bool save_screenshot(const std::filesystem::path& path) override;
    void present() override;
    Audio& audio() override;

    // The frame just drawn, top row first.
    std::optional<Image> read_frame() const;
    // GPU buffers, textures and programs alive now (released ones are counted out at the next draw).
    std::size_t gpu_objects() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<Audio> audio_;
    std::chrono::steady_clock::time_point last_{};
};

std::unique_ptr<Backend> make_backend();

}  // namespace tv::platform::sdl
