// The game as the timing harnesses run it: in a real window, with the build's art, its update
// as the frame hook, and the title's frames drawn so that the GL objects exist. Written against
// what older builds have too, so that a harness built from this tree can time one of them.
#pragma once

#include "game/game.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "render/daynight.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace tv::timing {

// open_game: the game in APP with the art under ROOT, or nothing (said on stderr) without the
// terrain atlas. The game must go before APP does.
inline std::unique_ptr<Game> open_game(platform::App& app, const std::filesystem::path& root) {
    platform::set_asset_folder(root);
    auto terrain = platform::Texture::load(root / "assets/textures/terrain.png");
    if (!terrain) {
        std::fprintf(stderr, "no terrain atlas under %s\n", root.c_str());
        return nullptr;
    }
    auto icons = platform::Texture::load(root / "assets/textures/icons.png");
    auto mob = platform::Texture::load(root / "assets/textures/mob.png");
    sound::init(root, &app.audio());
    particles::init(terrain);
    auto game = std::make_unique<Game>(terrain, icons, mob,
                                       [](const std::string&, const std::string&, std::chrono::milliseconds) {
                                           return std::optional<std::string>();
                                       });
    app.set_frame_hook([g = game.get()] { g->update(); });
    set_scene_inputs(1.0f, DAY_SKY);
    for (int i = 0; i < 30; ++i) app.step();  // the title, so the GL objects exist
    return game;
}

}  // namespace tv::timing
