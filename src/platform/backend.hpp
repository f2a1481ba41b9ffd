#pragma once
// What the App needs of a backend: a window (or none), events, a clock, drawing and audio.
// HeadlessBackend runs without any of them; the SDL backend (platform/sdl/) is the real one.

#include "platform/audio.hpp"
#include "platform/input.hpp"
#include "platform/scene.hpp"
#include "platform/shader.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tv::platform {

struct WindowConfig {
    std::string title = "Tessarine Vesk 4.2.6 (clone)";
    int width = 1280;
    int height = 720;
    bool borderless = false;
    bool vsync = true;
};

struct PointerState {
    glm::vec2 pixel{0.0f};          // pointer position, pixels from the top-left corner
    glm::vec2 motion_pixels{0.0f};  // movement since the previous poll, y down
    bool refocused = false;         // the window regained the input focus during this poll
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual void open(const WindowConfig& config) = 0;
    // This frame's events in arrival order (a key's text right after its press) and the pointer;
    // false once the window was closed.
    virtual bool poll(std::vector<KeyEvent>& events, PointerState& pointer) = 0;
    // Seconds since the previous call: the frame time.
    virtual double frame_seconds() = 0;
    // Seconds on the clock that the events' times are on (KeyEvent::time); by default the
    // process's steady clock.
    virtual double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    virtual glm::ivec2 window_size() const = 0;
    // Locking may move the pointer (to the window centre, say); the App drops the motion that
    // causes, so a backend need not hide it.
    virtual void set_mouse(bool locked, bool visible) = 0;
    virtual void draw(const Scene& scene, const glm::vec3& background) = 0;
    // Saves the frame just drawn as PNG; false when it cannot.
    virtual bool save_screenshot(const std::filesystem::path& path) = 0;
    virtual void present() = 0;
    virtual Audio& audio() = 0;
    // Makes the GPU program of `shader` now instead of at its first draw: the driver's reason
    // (one line) when it does not compile or link, nothing when it does or nothing is drawn.
    virtual std::optional<std::string> prepare(const Shader&) { return std::nullopt; }
};

// No window, no GL, no sound: a scripted pointer and key queue, a fixed frame time, drawing
// reduced to counting, and a RecordingAudio. Like a real window system it moves the pointer to
// the window centre when the mouse is locked or the window regains the focus while locked, and
// reports that jump as motion. Its clock (now) starts at 0 and moves on by the frame time at
// every frame, and by pass_time.
class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(double frame_time = 1.0 / 60.0);

    void set_frame_time(double seconds) { frame_time_ = seconds; }
    // The clock moves on without a frame: the player waits before the next event.
    void pass_time(double seconds) { clock_ += seconds; }
    // A mouse button goes down or up where the pointer is now (unless the event says where); an
    // event happens now (unless it says when).
    void push(KeyEvent e) {
        if (is_mouse_button(e.key) && !e.pixel) e.pixel = pixel_;
        if (!e.time) e.time = clock_;
        queue_.push_back(std::move(e));
    }
    void press(const std::string& key) { push({key, KeyAction::Press}); }
    void release(const std::string& key) { push({key, KeyAction::Release}); }
    // A key press followed by the text it types, as a keyboard delivers them.
    void press(const std::string& key, std::string text) {
        press(key);
        push_text(std::move(text));
    }
    void push_text(std::string text) { push(KeyEvent::typed(std::move(text))); }
    // The window gets the input focus back (after another window had it).
    void regain_focus();
    // Puts the pointer at a point given in overlay units.
    void set_pointer(glm::vec2 overlay);
    void move_mouse(glm::vec2 pixels) { motion_ += pixels; }
    void close_window() { closed_ = true; }
    void set_window_size(glm::ivec2 size) { size_ = size; }

    RecordingAudio& recording() { return audio_; }
    bool mouse_locked() const { return locked_; }
    bool mouse_visible() const { return visible_; }
    int frames_drawn() const { return frames_; }
    std::size_t last_draw_count() const { return last_draws_; }
    // The lists of the last drawn frame: the 3-D one in drawing order, the overlay far to near.
    const std::vector<DrawItem>& last_draw_list_3d() const { return list_3d_; }
    const std::vector<DrawItem>& last_draw_list_overlay() const { return list_overlay_; }
    glm::vec3 last_background() const { return background_; }

    void open(const WindowConfig& config) override;
    bool poll(std::vector<KeyEvent>& events, PointerState& pointer) override;
    double frame_seconds() override {
        clock_ += frame_time_;
        return frame_time_;
    }
    double now() const override { return clock_; }
    glm::ivec2 window_size() const override { return size_; }
    void set_mouse(bool locked, bool visible) override;
    void draw(const Scene& scene, const glm::vec3& background) override;
    bool save_screenshot(const std::filesystem::path&) override { return false; }
    void present() override {}
    Audio& audio() override { return audio_; }

private:
    void recentre();  // the pointer jumps to the window centre, reported as motion

    double frame_time_;
    double clock_ = 0.0;
    glm::ivec2 size_{1280, 720};
    std::vector<KeyEvent> queue_;
    glm::vec2 pixel_{640.0f, 360.0f};
    glm::vec2 motion_{0.0f};
    bool closed_ = false;
    bool refocused_ = false;
    bool locked_ = false;
    bool visible_ = true;
    int frames_ = 0;
    std::size_t last_draws_ = 0;
    std::vector<DrawItem> list_3d_, list_overlay_;
    glm::vec3 background_{0.0f};
    RecordingAudio audio_;
};

}  // namespace tv::platform
