/*
 * Stands in for a window-backed backend: it keeps a window size, a pointer pixel, a motion total
 * and queued events, and hands them out on each poll. Pointer jumps from recentring add to the
 * motion total, which the next poll reports and then clears. draw only counts frames and fills the
 * draw lists, so the number of draws a scene asks for can be read afterwards.
 */
#include "platform/backend.hpp"

namespace tv::platform {

HeadlessBackend::HeadlessBackend(double frame_time) : frame_time_(frame_time) {}

void HeadlessBackend::open(const WindowConfig& config) {
    size_ = {config.width, config.height};
    pixel_ = glm::vec2(size_) * 0.5f;
}

void HeadlessBackend::set_pointer(glm::vec2 p) {
    const float h = static_cast<float>(size_.y);
    // Overlay units (window heights, y up, origin at the centre) to pixels from the top-left: in
    // an 800 x 600 window, (0.5, 0.25) becomes (0.5 x 600 + 400, 300 - 0.25 x 600) = (700, 150).
    pixel_ = {p.x * h + size_.x * 0.5f, size_.y * 0.5f - p.y * h};
}

void HeadlessBackend::set_mouse(bool locked, bool visible) {
    // Only the change to locked pulls the pointer to the centre.
    if (locked && !locked_) recentre();
    locked_ = locked;
    visible_ = visible;
}

void HeadlessBackend::regain_focus() {
    refocused_ = true;
    if (locked_) recentre();
}

void HeadlessBackend::recentre() {
    const glm::vec2 centre = glm::vec2(size_) * 0.5f;
    // The jump back to the centre counts as motion for the next poll.
    motion_ += centre - pixel_;
    pixel_ = centre;
}

bool HeadlessBackend::poll(std::vector<KeyEvent>& events, PointerState& pointer) {
    for (auto& e : queue_) events.push_back(std::move(e));
    queue_.clear();
    pointer.pixel = pixel_;
    pointer.motion_pixels = motion_;
    motion_ = {0.0f, 0.0f};
    pointer.refocused = refocused_;
    refocused_ = false;
    return !closed_;
}

void HeadlessBackend::draw(const Scene& scene, const glm::vec3& background) {
    ++frames_;
    background_ = background;
    // Width over height as the aspect ratio; a zero height gives 1.
    scene.draw_list_3d(list_3d_, size_.y > 0 ? static_cast<float>(size_.x) / static_cast<float>(size_.y) : 1.0f);
    scene.draw_list_overlay(list_overlay_);
    last_draws_ = list_3d_.size() + list_overlay_.size();
}

}  // namespace tv::platform
