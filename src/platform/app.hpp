#pragma once
// The application: one window (or none, headless), the scene, the frame loop and its hooks.
//
// A frame: (1) events in arrival order, each named, entered in the held-key table, handed to the
// input hook and then (unless the hook dropped a press) to `input` of every visible entity in
// creation order until one returns true (text events go to the text hook instead, while text
// input is on); (2) the frame time;
// (3) the mouse (pointer, motion); (4) delayed calls that are due; (5) the frame hook;
// (6) `update(dt)` of every visible entity in creation order, over the list as it stood when the
// pass began (entities made during the pass start next frame, entities destroyed during it are
// skipped); (7) destroyed entities are let go; (8) draw, screenshot, present.

#include "platform/backend.hpp"
#include "platform/entity.hpp"
#include "platform/scene.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tv::platform {

class App {
public:
    // Opens the backend's window. Only one App may exist at a time (std::logic_error otherwise).
    explicit App(std::unique_ptr<Backend> backend, const WindowConfig& config = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    static App* current();

    Scene& scene() { return scene_; }
    Entity& root() { return scene_.root(); }
    Entity& overlay() { return scene_.overlay(); }
    Camera& camera() { return scene_.camera(); }
    Backend& backend() { return *backend_; }
    Audio& audio() { return backend_->audio(); }

    void set_background(const glm::vec3& rgb) { background_ = rgb; }
    const glm::vec3& background() const { return background_; }

    void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }
    void set_input_hook(std::function<void(std::string_view)> hook) { input_hook_ = std::move(hook); }
    // Receives typed text (UTF-8) while text input is on.
    void set_text_hook(std::function<void(std::string_view)> hook) { text_hook_ = std::move(hook); }
    // Runs once, after the frame loop of run() has ended.
    void set_exit_hook(std::function<void()> hook) { exit_hook_ = std::move(hook); }

    // Calls fn once `seconds` of frame time from now (from the first frame when the loop has not
    // started), on the main thread, before the frame hook.
    void invoke(std::function<void()> fn, double seconds);

    // The loop ends after the current frame; so it does when the window is closed and when a
    // hang-up or quit signal arrived (see stop_signals.hpp).
    void quit() { quit_ = true; }
    bool quitting() const { return quit_; }
    void run();
    void step();

    double dt() const { return dt_; }
    double time() const { return time_; }  // frame time summed since the first frame
    std::uint64_t frame_count() const { return frames_; }

    bool held(std::string_view key) const { return held_[key]; }

    // Seconds on the backend's clock, the one events' times are on (KeyEvent::time).
    double now() const { return backend_->now(); }
    // While an event is handled (the input hook, the entities' input): when it happened.
    double event_time() const { return event_time_; }
    // While a mouse button's press is handled: when the run of clicks it belongs to began. A
    // press within DOUBLE_CLICK_SECONDS of the mouse's last press continues that run (the second
    // click of a double click, a fight's clicking); any other press begins one.
    double press_run_start() const { return run_start_; }
    // Called by the input hook while a key or button press is handled: the press goes no further
    // (no entity's input gets it) and the key does not count as held until it is pressed again.
    void drop_press() { dropped_ = in_press_; }
    const Mouse& mouse() const { return mouse_; }
    // Captured: locked and hidden; free: unlocked and visible. Motion is look only while captured:
    // on the frame the mouse becomes captured, and on the frame the window regains the focus
    // while captured, `mouse().motion` is zero, and so is the next frame's (the pointer jump that
    // locking or re-focusing causes arrives then).
    void set_mouse_captured(bool captured);
    void set_mouse_visible(bool visible);
    // Text input on: typed text goes to the text hook. Turned on while a key press is handled,
    // the text of that very press is dropped, so the key that opens a text field does not type
    // itself into it.
    void set_text_input(bool on);
    bool text_input() const { return text_on_; }
    // The overlay entity under the pointer right now (see Scene::hovered).
    std::shared_ptr<Entity> hovered() const { return scene_.hovered(mouse_.position); }

    glm::ivec2 window_size() const { return backend_->window_size(); }
    float aspect() const;

    // Saves the next drawn frame as a PNG; `done` learns whether that worked.
    void screenshot(std::filesystem::path path, std::function<void(bool)> done = {});

private:
    void dispatch(const KeyEvent& e);
    void run_due_calls();
    // The live entities for one pass over the scene, in a vector whose memory is kept between
    // passes (a pass inside another, from an input hook that steps the app, takes another one).
    std::vector<std::shared_ptr<Entity>> take_pass();
    void give_back(std::vector<std::shared_ptr<Entity>>&& live);

    std::unique_ptr<Backend> backend_;
    Scene scene_;
    glm::vec3 background_{DAY_SKY_COLOR};
    std::function<void()> frame_hook_;
    std::function<void(std::string_view)> input_hook_;
    std::function<void(std::string_view)> text_hook_;
    std::function<void()> exit_hook_;
    struct Delayed {
        double due;
        std::uint64_t order;
        std::function<void()> fn;
    };
    std::vector<Delayed> delayed_;
    std::uint64_t delayed_order_ = 0;
    bool quit_ = false;
    double dt_ = 0.0;
    double time_ = 0.0;
    std::uint64_t frames_ = 0;
    HeldKeys held_;
    Mouse mouse_;
    int settle_polls_ = 0;      // coming polls whose mouse motion is a pointer jump, not look
    bool text_on_ = false;
    bool in_press_ = false;     // a key press (or repeat) is being handled
    bool dropped_ = false;      // the input hook dropped the press being handled
    double event_time_ = 0.0;
    double run_start_ = 0.0;                 // of the last mouse button press
    std::optional<double> last_press_;       // when the mouse's last press was
    std::optional<std::int64_t> last_press_stamp_;  // and its stamp, if it had one
    bool drop_text_ = false;    // the next text belongs to the press that turned text input on
    std::vector<KeyEvent> events_;
    std::vector<std::vector<std::shared_ptr<Entity>>> spare_passes_;
    struct Shot {
        std::filesystem::path path;
        std::function<void(bool)> done;
    };
    std::vector<Shot> shots_;
};

// The current App; throws std::logic_error when there is none.
App& app();

}  // namespace tv::platform
