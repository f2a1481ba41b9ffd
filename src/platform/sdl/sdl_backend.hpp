#pragma once
// The real backend: an SDL2 window with an OpenGL 2.1 context (through libepoxy) and OpenAL
// sound. The game installs it at start: App app(sdl::make_backend(), config).

#include "platform/backend.hpp"
#include "platform/event_clock.hpp"
#include "platform/image.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct SDL_Window;

namespace tv::platform::sdl {

class GlRenderer;

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    // The OpenGL and GLSL versions the shaders need (2.1 and 1.20, as libepoxy counts them).
    static constexpr int NEEDED_GL = 21;
    static constexpr int NEEDED_GLSL = 120;

    // Throws std::runtime_error, its text the reason alone: no display to open a window on (SDL's
    // offscreen and dummy drivers only when SDL_VIDEODRIVER names them), no OpenGL context, or
    // one below NEEDED_GL / NEEDED_GLSL.
    void open(const WindowConfig& config) override;
    bool poll(std::vector<KeyEvent>& events, PointerState& pointer) override;
    double frame_seconds() override;
    glm::ivec2 window_size() const override;
    void set_mouse(bool locked, bool visible) override;
    void draw(const Scene& scene, const glm::vec3& background) override;
    bool save_screenshot(const std::filesystem::path& path) override;
    void present() override;
    Audio& audio() override;
    std::optional<std::string> prepare(const Shader& shader) override;

    // The frame just drawn, top row first.
    std::optional<Image> read_frame() const;
    // GPU buffers, textures and programs alive now (released ones are counted out at the next draw).
    std::size_t gpu_objects() const;

private:
    void start_video();
    void check_gl_version();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<Audio> audio_;
    std::chrono::steady_clock::time_point last_{};
    EventClock event_clock_;  // the window system's event stamps on our clock
    std::vector<std::pair<std::size_t, std::int64_t>> stamped_;  // a poll's events with stamps, and the stamps counted
};

std::unique_ptr<Backend> make_backend();

}  // namespace tv::platform::sdl
