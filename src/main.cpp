// Start-up: options, the asset root, the window, the atlases, sound and particles, the game hub,
// the scene inputs, the frame, input and exit hooks, the developer variables, then the frame loop.
//
// Background threads (chunk workers, the network, the update check) are never joined: once the
// loop has ended and the exit hook has saved, the process ends at once without running static
// destructors, which would otherwise race those threads.

#include "entities/effects.hpp"
#include "game/command_line.hpp"
#include "game/dev_hooks.hpp"
#include "game/game.hpp"
#include "game/run_layout.hpp"
#include "game/settings.hpp"
#include "net/update.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "platform/stop_signals.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// TV_PACKAGED: built for the package, so always run as installed. TV_RESOURCE_DIR: where the
// package puts the resource folder (the one holding assets/), relative to the executable's folder.
#ifndef TV_PACKAGED
#define TV_PACKAGED 0
#endif
#ifndef TV_RESOURCE_DIR
#define TV_RESOURCE_DIR "../share/games/tessarine"
#endif

namespace {

namespace fs = std::filesystem;
using namespace tv;

[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments: none to play; --help and --version print and end; anything else is a mistake.
    {
        const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 1));
        const CommandLine line = read_command_line(args);
        if (line.action != CommandLine::Action::play) {
            std::fputs(line.text.c_str(), line.status == 0 ? stdout : stderr);
            end_process(line.status);
        }
    }

    // Closing the terminal (or a quit signal) ends the loop like closing the window: the running
    // world is saved on the way out.
    platform::catch_stop_signals();

    // Installed or development run: decides where options.txt lives and the asset root.
    const fs::path exe_dir = platform::executable_dir();
    const RunLayout layout = run_layout(TV_PACKAGED != 0, exe_dir, TV_RESOURCE_DIR);

    // 1. The options, before anything reads them.
    settings::init_options_path(layout.packaged, exe_dir);
    settings::load();

    // 3. The asset root: the resource folder when installed, else the executable's folder.
    const fs::path& root = layout.root;

    // 4. The window.
    std::unique_ptr<platform::App> app;
    try {
        app = std::make_unique<platform::App>(platform::sdl::make_backend(), platform::WindowConfig{});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not open the window: %s\n", e.what());
        end_process(1);
    }
    // Every shader program is made now: one the driver cannot compile ends the start here rather
    // than leaving a window that draws nothing.
    for (const auto* shader : {&platform::Shader::unlit(), &platform::Shader::text(), &ui_shader(), &chunk_shader(),
                               &chunk_light_shader(), &chunk_solid_shader()}) {
        if (const auto error = app->backend().prepare(**shader)) {
            std::fprintf(stderr, "could not open the window: the shader %s: %s\n", (*shader)->name().c_str(),
                         error->c_str());
            end_process(1);
        }
    }

    // 5, 6.
    app->set_background(DAY_SKY);
    platform::set_asset_folder(root);

    // 7, 8. The atlases; only the terrain atlas is required.
    const fs::path textures = root / "assets" / "textures";
    auto terrain = platform::Texture::load(textures / "terrain.png");
    if (!terrain) {
        std::fputs("could not load assets/textures/terrain.png\n", stderr);
        end_process(1);
    }
    auto icons = platform::Texture::load(textures / "icons.png");
    auto mob = platform::Texture::load(textures / "mob.png");

    // 9. Sound and particles, and the entities' way to them.
    sound::init(root, &app->audio());
    particles::init(terrain);
    effects::set_sound_hook([](std::string_view name, double volume, double pitch) { sound::play(name, volume, pitch); });
    effects::set_explosion_hook([](const glm::dvec3& pos) { particles::explosion(pos); });

    // 10. The developer variables are read once, here; the sound check speaks at once.
    const DevEnv env = DevEnv::from_environment();
    if (env.set("SNDCHECK")) print_line(sndcheck_line());

    // 11. The game hub (never destroyed: the process ends without it).
    Game* game = nullptr;
    try {
        game = new Game(terrain, icons, mob);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "could not start: %s\n", e.what());
        end_process(1);
    }
    game->open_url = [](const std::string& url) { SDL_OpenURL(url.c_str()); };

    // 12. Scene inputs.
    set_scene_inputs(1.0f, DAY_SKY);

    // 13, 14. The hooks.
    app->set_frame_hook([game] { game->update(); });
    app->set_input_hook([game](std::string_view key) { game->input(key); });
    app->set_text_hook([game](std::string_view text) { game->type_text(text); });
    bool exit_saved = false;
    app->set_exit_hook([game, &exit_saved] {
        exit_saved = true;
        game->_save_on_exit();
    });

    // 15, 16. The developer variables, then the frame loop until the program quits.
    try {
        game->apply_dev_hooks(env);
        app->run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        if (!exit_saved) {
            try {
                game->_save_on_exit();
            } catch (const std::exception&) {
            }
        }
        end_process(1);
    }
    end_process(0);
}
