#include "platform/sdl/sdl_backend.hpp"

#include "platform/sdl/gl_renderer.hpp"
#include "platform/sdl/openal_audio.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <malloc.h>

#include <cctype>
#include <stdexcept>
#include <string>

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

}  // namespace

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
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("could not start the video system: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (config.borderless) flags |= SDL_WINDOW_BORDERLESS;
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                               config.height, flags);
    if (!window_) throw std::runtime_error(std::string("could not open the window: ") + SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) throw std::runtime_error(std::string("could not create a GL context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);  // not every display can; that is fine
    renderer_ = std::make_unique<GlRenderer>();
    audio_ = std::make_unique<OpenAlAudio>();
    // Text is composed all the time: a key typed in the same frame as the key that opens a field
    // must still bring its text. The App hands text on only while a field wants it.
    SDL_StartTextInput();
}

bool SdlBackend::poll(std::vector<KeyEvent>& events, PointerState& pointer) {
    bool open = true;
    SDL_Event ev;
    glm::vec2 motion(0.0f);
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: open = false; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                std::string k = key_name(ev.key.keysym.sym);
                if (k.empty()) break;
                const KeyAction a = ev.type == SDL_KEYUP ? KeyAction::Release
                                    : ev.key.repeat      ? KeyAction::Repeat
                                                         : KeyAction::Press;
                events.push_back({std::move(k), a});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                std::string b = button_name(ev.button.button);
                if (!b.empty())
                    events.push_back({std::move(b), ev.type == SDL_MOUSEBUTTONUP ? KeyAction::Release : KeyAction::Press});
                break;
            }
            case SDL_MOUSEWHEEL: {
                int y = ev.wheel.y;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                if (y > 0) events.push_back({"scroll up", KeyAction::Press});
                if (y < 0) events.push_back({"scroll down", KeyAction::Press});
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

std::size_t SdlBackend::gpu_objects() const { return renderer_ ? renderer_->live_objects() : 0; }

std::unique_ptr<Backend> make_backend() { return std::make_unique<SdlBackend>(); }

}  // namespace tv::platform::sdl
