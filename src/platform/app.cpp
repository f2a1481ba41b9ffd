/*
 * Drives the one App registered in g_app. Each step polls the backend, dispatches events, advances
 * frame time, runs due calls and the frame hook, updates entities, lets destroyed ones go, then
 * draws, saves screenshots and presents. Entity passes borrow vectors through take_pass and
 * give_back, so a nested pass gets its own vector.
 */
#include "platform/app.hpp"

#include "platform/stop_signals.hpp"

#include <algorithm>
#include <stdexcept>

namespace tv::platform {

namespace {
App* g_app = nullptr;
}

App::App(std::unique_ptr<Backend> backend, const WindowConfig& config) : backend_(std::move(backend)) {
    if (g_app) throw std::logic_error("only one App may exist at a time");
    if (!backend_) throw std::invalid_argument("App needs a backend");
    backend_->open(config);
    // Registered only after open returns: if open throws, no destructor runs, and g_app must not
    // be left pointing here.
    g_app = this;
    scene_.make_current(true);
    backend_->set_mouse(mouse_.locked, mouse_.visible);
}

App::~App() {
    if (g_app == this) g_app = nullptr;
    scene_.make_current(false);
}

App* App::current() { return g_app; }

App& app() {
    if (!g_app) throw std::logic_error("no App exists");
    return *g_app;
}

float App::aspect() const {
    const glm::ivec2 s = window_size();
    // A zero height gives 1 instead of dividing by zero; 1280x720 gives about 1.78.
    return s.y > 0 ? static_cast<float>(s.x) / static_cast<float>(s.y) : 1.0f;
}

void App::invoke(std::function<void()> fn, double seconds) {
    if (!fn) return;
    // The order number breaks ties among calls due at the same time, keeping invoke order; with
    // seconds 0 the call runs in the next step, after time_ has moved on.
    delayed_.push_back({time_ + seconds, delayed_order_++, std::move(fn)});
}

void App::set_mouse_captured(bool captured) {
    // Only the free-to-captured change clears motion; settle_polls_ 1 zeroes the next step's
    // polled motion too.
    if (captured && !mouse_.locked) {
        // What moved while the pointer was free is no look, nor is the jump that locking makes.
        mouse_.motion = glm::vec2(0.0f);
        settle_polls_ = 1;
    }
    mouse_.locked = captured;
    mouse_.visible = !captured;
    backend_->set_mouse(mouse_.locked, mouse_.visible);
}

void App::set_mouse_visible(bool visible) {
    mouse_.visible = visible;
    backend_->set_mouse(mouse_.locked, mouse_.visible);
}

void App::set_text_input(bool on) {
    if (on && !text_on_ && in_press_) drop_text_ = true;
    text_on_ = on;
}

void App::screenshot(std::filesystem::path path, std::function<void(bool)> done) {
    shots_.push_back({std::move(path), std::move(done)});
}

void App::dispatch(const KeyEvent& e) {
    if (e.action == KeyAction::Text) {
        // The drop flag is spent by the first text event, whether or not text input is on.
        const bool drop = drop_text_;
        drop_text_ = false;
        if (text_on_ && !drop && text_hook_) text_hook_(e.text);
        return;
    }
    event_time_ = e.time.value_or(backend_->now());
    if (is_mouse_button(e.key) && e.action == KeyAction::Press) {
        // Two stamps tell the time between the presses exactly; the times mapped from them may
        // have been mapped by what was known of the window system's clock at different frames.
        const double since = e.stamp_ms && last_press_stamp_ ? static_cast<double>(*e.stamp_ms - *last_press_stamp_) * 1e-3
                             : last_press_                    ? event_time_ - *last_press_
                                                              : DOUBLE_CLICK_SECONDS;
        // With two stamps the gap is their difference in ms (1000 and 1250 give 0.25 s); a first
        // press gets DOUBLE_CLICK_SECONDS and so begins a run. A continued run keeps its start.
        if (since >= DOUBLE_CLICK_SECONDS) run_start_ = event_time_;
        last_press_ = event_time_;
        last_press_stamp_ = e.stamp_ms;
    }
    // The held table is updated before the name check, so events without a name still change what
    // counts as held.
    held_.apply(e);
    const std::string name = event_name(e);
    if (name.empty()) return;
    in_press_ = e.action != KeyAction::Release;
    if (in_press_) drop_text_ = false;  // text from here on belongs to this key
    dropped_ = false;
    if (input_hook_) input_hook_(name);
    if (dropped_) {
        dropped_ = false;
        in_press_ = false;
        // A synthetic release takes the dropped key out of the held table.
        held_.apply({e.key, KeyAction::Release});
        return;
    }
    // The walk runs over this snapshot, not the live scene; the first input that returns true ends
    // it.
    std::vector<std::shared_ptr<Entity>> live = take_pass();
    for (const auto& ent : live) {
        if (!ent->visible() || ent->ignores_input()) continue;
        if (ent->input(name)) break;
    }
    in_press_ = false;
    give_back(std::move(live));
}

std::vector<std::shared_ptr<Entity>> App::take_pass() {
    std::vector<std::shared_ptr<Entity>> live;
    if (!spare_passes_.empty()) {
        live = std::move(spare_passes_.back());
        spare_passes_.pop_back();
    }
    scene_.snapshot(live);
    return live;
}

void App::give_back(std::vector<std::shared_ptr<Entity>>&& live) {
    live.clear();  // lets the entities go; keeps the memory for the next pass
    spare_passes_.push_back(std::move(live));
}

void App::run_due_calls() {
    std::vector<Delayed> due;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        // Due calls leave delayed_ before any runs, so a call that invokes another with 0 seconds
        // defers it to a later step.
        if (it->due <= time_) {
            due.push_back(std::move(*it));
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Delayed& a, const Delayed& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& d : due) d.fn();
}

void App::step() {
    events_.clear();
    PointerState pointer;
    // A closed window or stop signal still finishes this frame; run checks quit_ afterwards.
    if (!backend_->poll(events_, pointer)) quit_ = true;
    if (take_stop_signal()) quit_ = true;

    const glm::vec2 size(backend_->window_size());
    const float h = size.y > 0 ? size.y : 1.0f;
    // Overlay units: origin at the window centre, y up, one unit per window height; in 1280x720,
    // pixel (1280, 0) maps to (0.89, 0.5).
    const auto overlay_point = [&](glm::vec2 pixel) { return glm::vec2((pixel.x - size.x * 0.5f) / h, (size.y * 0.5f - pixel.y) / h); };
    const glm::vec2 position = overlay_point(pointer.pixel);
    mouse_.motion = {pointer.motion_pixels.x / h, -pointer.motion_pixels.y / h};
    if (pointer.refocused && mouse_.locked) settle_polls_ = 2;  // this poll's jump, and a late one
    if (settle_polls_ > 0) {
        --settle_polls_;
        mouse_.motion = glm::vec2(0.0f);
    }

    // A mouse button is handled where the pointer was when it went down or up: on a slow frame the
    // pointer may have moved on to another button since.
    for (const KeyEvent& e : events_) {
        mouse_.position = e.pixel ? overlay_point(*e.pixel) : position;
        dispatch(e);
    }
    mouse_.position = position;

    dt_ = backend_->frame_seconds();
    // Time advances before due calls, so invoke deadlines are measured in frame time.
    time_ += dt_;
    run_due_calls();
    if (frame_hook_) frame_hook_();
    {
        std::vector<std::shared_ptr<Entity>> live = take_pass();
        for (const auto& ent : live)
            if (ent->visible()) ent->update(dt_);
        give_back(std::move(live));
    }
    scene_.flush_destroyed();

    backend_->draw(scene_, background_);
    if (!shots_.empty()) {
        std::vector<Shot> shots;
        // Swapped out first, so a done callback that asks for another screenshot gets the next
        // frame.
        shots.swap(shots_);
        for (auto& s : shots) {
            const bool ok = backend_->save_screenshot(s.path);
            if (s.done) s.done(ok);
        }
    }
    backend_->present();
    ++frames_;
}

void App::run() {
    while (!quit_) step();
    // Moved out and cleared before the call, so it runs once even if run is called again.
    if (auto hook = std::move(exit_hook_)) {
        exit_hook_ = nullptr;
        hook();
    }
}

}  // namespace tv::platform
