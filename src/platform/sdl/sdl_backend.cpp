#include "platform/sdl/sdl_backend.hpp"

#include "platform/sdl/gl_renderer.hpp"
#include "platform/sdl/openal_audio.hpp"
#include "platform/sdl/window_stamps.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tv::platform::sdl {

namespace {

std::string key_name(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE: return "escape";
        case SDLK_RETURN: return "enter";
        case SDLK_KP_ENTER: return "return";
        case SDLK_BACKSPACE: return "backspace";
        case SDLK_SPACE: return "space";
        case SDLK_TAB: return "tab";
        case SDLK_DELETE: return "delete";
        case SDLK_LCTRL: return "left control";
        case SDLK_RCTRL: return "right control";
        case SDLK_LSHIFT: return "left shift";
        case SDLK_RSHIFT: return "right shift";
        case SDLK_LALT: return "left alt";
        case SDLK_RALT: return "right alt";
        case SDLK_UP: return "up arrow";
        case SDLK_DOWN: return "down arrow";
        case SDLK_LEFT: return "left arrow";
        case SDLK_RIGHT: return "right arrow";
        case SDLK_HOME: return "home";
        case SDLK_END: return "end";
        case SDLK_PAGEUP: return "pageup";
        case SDLK_PAGEDOWN: return "pagedown";
        default: break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        static const char* const F[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        return F[k - SDLK_F1];
    }
    if (k >= 0x21 && k <= 0x7E) return std::string(1, static_cast<char>(std::tolower(static_cast<int>(k))));
    return {};
}

std::string button_name(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return "left mouse";
        case SDL_BUTTON_RIGHT: return "right mouse";
        case SDL_BUTTON_MIDDLE: return "middle mouse";
        default: return {};
    }
}

// Video drivers that draw nowhere a player can see: used only when asked for by name.
bool invisible_driver(std::string_view name) {
    return name == "offscreen" || name == "dummy" || name.rfind("dummy", 0) == 0 || name == "evdev";
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Whether a driver can have a display to open at all, and if not, why. The Wayland library
// prints its own complaint when it looks for a display that is not there, so it is not asked.
std::optional<std::string> why_not(std::string_view driver) {
    if (driver == "x11" && !env_set("DISPLAY")) return "DISPLAY is not set";
    if (driver == "wayland" && !env_set("WAYLAND_DISPLAY")) return "WAYLAND_DISPLAY is not set";
    return std::nullopt;
}

// What a failed driver tells the player.
std::string failure(std::string_view driver) {
    if (driver == "x11") return std::string("cannot reach the X display \"") + std::getenv("DISPLAY") + "\"";
    if (driver == "wayland")
        return std::string("cannot reach the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") + "\"";
    return std::string(driver) + ": " + SDL_GetError();
}

// "4.5" from 45, "1.20" from 120; "none" for 0.
std::string gl_version_text(int v) { return v <= 0 ? "none" : std::to_string(v / 10) + "." + std::to_string(v % 10); }
std::string glsl_version_text(int v) {
    if (v <= 0) return "no GLSL";
    const int minor = v % 100;
    return "GLSL " + std::to_string(v / 100) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

}  // namespace

void SdlBackend::start_video() {
    // A driver the player named is used as named, the invisible ones included.
    if (env_set("SDL_VIDEODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            throw std::runtime_error(std::string("the video driver \"") + std::getenv("SDL_VIDEODRIVER") +
                                     "\" did not start: " + SDL_GetError());
        return;
    }
    // Otherwise each driver that shows a window, in SDL's order; never one that draws nowhere.
    // The reasons of the window systems' drivers say what the player can mend; the others'
    // (a console driver on a machine without one) only when there is nothing else to say.
    std::string main_reasons, other_reasons;
    const auto add = [](std::string& to, const std::string& r) { to += (to.empty() ? "" : "; ") + r; };
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (invisible_driver(name)) continue;
        const bool window_system = name == "x11" || name == "wayland";
        if (const auto why = why_not(name)) {
            if (name == "x11") add(main_reasons, "no display (" + *why + ")");
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        if (started) return;
        add(window_system ? main_reasons : other_reasons, failure(name));
    }
    if (!main_reasons.empty()) throw std::runtime_error(main_reasons);
    if (!other_reasons.empty()) throw std::runtime_error(other_reasons);
    throw std::runtime_error("no video driver that shows a window");
}

void SdlBackend::check_gl_version() {
    // The shaders are GLSL 1.20, which OpenGL 2.1 brings. A context below that cannot run them
    // (below 2.0 it lacks the very calls that would compile them), so it ends the start here.
    const int gl = epoxy_gl_version();
    const int glsl = epoxy_glsl_version();
    if (gl >= NEEDED_GL && glsl >= NEEDED_GLSL) return;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string found = gl_version_text(gl) + " with " + glsl_version_text(glsl) +
                              (renderer ? std::string(" (") + renderer + ")" : std::string());
    throw std::runtime_error("the display's OpenGL is " + found + "; the game needs OpenGL " +
                             gl_version_text(NEEDED_GL) + " with " + glsl_version_text(NEEDED_GLSL));
}

SdlBackend::SdlBackend() = default;

SdlBackend::~SdlBackend() {
    audio_.reset();
    if (context_) {
        SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
        renderer_.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_) SDL_DestroyWindow(window_);
    // The video system stays up until the process ends: quitting it unloads the window-system
    // libraries under allocations they still hold, and a later App would only start it again.
}

void SdlBackend::open(const WindowConfig& config) {
    // The GL driver may be a software rasteriser whose threads allocate too. One allocation arena
    // for the whole process keeps their freed memory from staying resident in an arena per thread.
    // The size above which blocks are mapped on their own is left to grow with the largest block
    // freed: a fixed small one turned the driver's per-frame upload blocks into fresh mappings,
    // with a burst of page faults each time.
    mallopt(M_ARENA_MAX, 1);
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) start_video();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (config.borderless) flags |= SDL_WINDOW_BORDERLESS;
    // On a screen smaller than the window, a window of the asked size would show only its middle:
    // it is made no larger than the screen has room for, and the game lays itself out for it.
    int width = config.width, height = config.height;
    if (SDL_Rect room{}; SDL_GetDisplayUsableBounds(0, &room) == 0 && room.w > 0 && room.h > 0) {
        width = std::min(width, room.w);
        height = std::min(height, room.h);
    }
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) throw std::runtime_error(SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) throw std::runtime_error(std::string("no OpenGL context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    check_gl_version();
    SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);  // not every display can; that is fine
    renderer_ = std::make_unique<GlRenderer>();
    audio_ = std::make_unique<OpenAlAudio>();
    enable_window_stamps();
    // Text is composed all the time: a key typed in the same frame as the key that opens a field
    // must still bring its text. The App hands text on only while a field wants it.
    SDL_StartTextInput();
}

bool SdlBackend::poll(std::vector<KeyEvent>& events, PointerState& pointer) {
    bool open = true;
    SDL_Event ev;
    glm::vec2 motion(0.0f);
    // SDL takes events from the window system only here, at the frame's start, and dates them
    // then: on a slow frame, long after they happened. Where the window system stamps its events
    // (X11), the stamp of each button event comes just before the SDL event made from it and tells
    // when it happened; otherwise (and for keys, whose times nothing asks for) an event counts as
    // happening when it is read. Stamped events are dated once all of this poll's are seen.
    std::optional<std::uint32_t> button_stamp;
    stamped_.clear();
    const auto dated = [&](KeyEvent e) {
        const double read = now();
        if (button_stamp) stamped_.emplace_back(events.size(), event_clock_.see(*button_stamp, read));
        button_stamp.reset();
        e.time = read;
        events.push_back(std::move(e));
    };
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: open = false; break;
            case SDL_SYSWMEVENT:
                if (const auto stamp = button_stamp_of(ev)) button_stamp = *stamp;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                std::string k = key_name(ev.key.keysym.sym);
                if (k.empty()) break;
                const KeyAction a = ev.type == SDL_KEYUP ? KeyAction::Release
                                    : ev.key.repeat      ? KeyAction::Repeat
                                                         : KeyAction::Press;
                KeyEvent e(std::move(k), a);
                e.time = now();
                events.push_back(std::move(e));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                std::string b = button_name(ev.button.button);
                if (b.empty()) break;
                KeyEvent e(std::move(b), ev.type == SDL_MOUSEBUTTONUP ? KeyAction::Release : KeyAction::Press);
                e.pixel = glm::vec2(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
                dated(std::move(e));
                break;
            }
            case SDL_MOUSEWHEEL: {
                // A wheel's step is a button press to the window system.
                int y = ev.wheel.y;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                if (y != 0) dated(KeyEvent(y > 0 ? "scroll up" : "scroll down", KeyAction::Press));
                break;
            }
            case SDL_TEXTINPUT: events.push_back(KeyEvent::typed(ev.text.text)); break;
            case SDL_MOUSEMOTION: motion += glm::vec2(ev.motion.xrel, ev.motion.yrel); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pointer.refocused = true;
                break;
            default: break;
        }
    }
    for (const auto& [i, count] : stamped_) {
        events[i].time = event_clock_.happened(count);
        events[i].stamp_ms = count;
    }
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    pointer.pixel = {static_cast<float>(x), static_cast<float>(y)};
    pointer.motion_pixels = motion;
    return open;
}

double SdlBackend::frame_seconds() {
    const auto now = std::chrono::steady_clock::now();
    const double dt = last_.time_since_epoch().count() == 0 ? 0.0 : std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return dt;
}

glm::ivec2 SdlBackend::window_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void SdlBackend::set_mouse(bool locked, bool visible) {
    if (!window_) return;
    const bool was_locked = SDL_GetRelativeMouseMode() == SDL_TRUE;
    SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(visible && !locked ? SDL_ENABLE : SDL_DISABLE);
    if (locked && !was_locked) {
        // Whatever moved since this frame's events were read happened with the pointer free, and
        // switching to relative motion may warp it: none of that is look.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }
}


void SdlBackend::draw(const Scene& scene, const glm::vec3& background) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    const glm::ivec2 ws = window_size();
    const float aspect = ws.y > 0 ? static_cast<float>(ws.x) / static_cast<float>(ws.y) : 1.0f;
    renderer_->draw(scene, background, {w, h}, aspect);
}

std::optional<Image> SdlBackend::read_frame() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return renderer_->read_frame({w, h});
}

bool SdlBackend::save_screenshot(const std::filesystem::path& path) {
    auto img = read_frame();
    return img && img->save_png(path);
}

void SdlBackend::present() { SDL_GL_SwapWindow(window_); }

Audio& SdlBackend::audio() { return *audio_; }

std::optional<std::string> SdlBackend::prepare(const Shader& shader) { return renderer_->prepare(shader); }

std::size_t SdlBackend::gpu_objects() const { return renderer_ ? renderer_->live_objects() : 0; }

std::unique_ptr<Backend> make_backend() { return std::make_unique<SdlBackend>(); }

}  // namespace tv::platform::sdl
