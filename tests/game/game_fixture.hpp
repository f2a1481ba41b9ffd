#pragma once
// A headless App with stand-in atlases, a throw-away home folder (saves, options) and a Game
// whose update check finds nothing and whose hosted worlds listen on a free port, for the
// controller's tests.

#include "art/sound_synth.hpp"
#include "entities/player.hpp"
#include "game/game.hpp"
#include "game/settings.hpp"
#include "platform/app.hpp"
#include "render/particles.hpp"
#include "render/chunk_manager.hpp"
#include "render/sound.hpp"
#include "world/block_reader.hpp"
#include "world/save.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tv::gametest {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tv_game_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline std::shared_ptr<const platform::Texture> stand_in_atlas() {
    return platform::Texture::from_image(platform::Image(256, 256, platform::Rgba8{200, 200, 200, 255}));
}

// The thread the last update check ran on (a test that counts threads waits for it to end).
inline std::atomic<pid_t> no_update_thread{0};

// An update check that finds nothing, at once and without the network.
inline std::optional<std::string> no_update(const std::string&, const std::string&, std::chrono::milliseconds) {
    no_update_thread.store(::gettid());
    return std::nullopt;
}

// Holds a free TCP port of this machine for its lifetime, bound on every address so that nobody
// else can bind it. Listening, connections to it are accepted and never answered (a port taken
// by another program); not listening, they are refused (a port with nobody behind it).
class PortBlocker {
public:
    explicit PortBlocker(bool listen) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            (!listen || ::listen(fd_, 1) == 0) && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~PortBlocker() {
        if (fd_ >= 0) ::close(fd_);
    }
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    // 0 when no port could be taken.
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

struct GameTest : ::testing::Test {
    TempDir home;
    std::optional<std::string> old_home;
    platform::HeadlessBackend* backend = nullptr;
    std::unique_ptr<platform::App> app;
    std::unique_ptr<Game> game;

    // Builds the game; `icons` false leaves the icon atlas out.
    void make_game(bool icons = true) {
        game = std::make_unique<Game>(stand_in_atlas(), icons ? stand_in_atlas() : nullptr, stand_in_atlas(), no_update);
        game->updater->wait(std::chrono::seconds(5));
        game->lan_port = 0;  // a joining test sets the port of the server it joins
        app->set_frame_hook([this] { game->update(); });
        app->set_input_hook([this](std::string_view k) { game->input(k); });
        app->set_text_hook([this](std::string_view t) { game->type_text(t); });
    }

    void SetUp() override {
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", home.path().c_str(), 1);
        settings::restore_defaults();
        settings::init_options_path(false, home.path());
        auto b = std::make_unique<platform::HeadlessBackend>(0.05);
        backend = b.get();
        app = std::make_unique<platform::App>(std::move(b));
    }

    void TearDown() override {
        game.reset();
        sound::shutdown();
        particles::shutdown();
        app.reset();
        settings::restore_defaults();
        if (old_home) ::setenv("HOME", old_home->c_str(), 1);
        else ::unsetenv("HOME");
    }

    // A new local world in `mode`, as the create menu would start it.
    void start(const std::string& mode = "survival") { game->start_game(WorldStart::new_world(mode)); }

    // Runs n frames.
    void frames(int n) {
        for (int i = 0; i < n; ++i) app->step();
    }

    // Waits (at most a minute) until the save writer has finished everything handed to it,
    // without taking its results: the next frame does.
    bool writer_done() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!game->_writer->idle() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return game->_writer->idle();
    }

    // Presses an engine key ("e", "left mouse") through the App, like a real press: the input
    // hook, then the entities, then one frame.
    void key(const std::string& name) {
        backend->press(name);
        app->step();
    }

    // Clicks at `at` (overlay units) as a player does who has looked at the screen a moment: a
    // little more than a double click's time after what came before (a screen takes no click
    // sooner), the press, one frame, then the release.
    void click(glm::vec2 at) {
        backend->set_pointer(at);
        backend->pass_time(platform::DOUBLE_CLICK_SECONDS + 0.1);
        key("left mouse");
        backend->release("left mouse");
    }

    fs::path saves() const { return home.path() / settings::DATA_DIR_NAME / "saves"; }

    // A new world of that name, as the create menu starts it.
    void start_named(const std::string& name, const std::string& mode = "survival", bool commands = false) {
        WorldStart how = WorldStart::new_world(mode);
        how.name = name;
        how.commands = commands;
        game->start_game(how);
        ASSERT_EQ(game->state, State::playing);
    }

    // Plays the world of that name from the world list, as the list's button does.
    void play(const std::string& name) {
        for (const save::WorldEntry& e : save::list_worlds(saves()))
            if (e.name == name) {
                game->play_world(e);
                return;
            }
        FAIL() << "no world named " << name;
    }

    // The player's cell moved by (dx, dy, dz).
    glm::ivec3 near(int dx, int dy, int dz) const {
        const glm::dvec3 p = game->player->pos3;
        return {cell_of(p.x) + dx, cell_of(p.y) + dy, cell_of(p.z) + dz};
    }
    void put(const glm::ivec3& c, int id) { ASSERT_TRUE(game->manager->set_block(c.x, c.y, c.z, id)); }
    int block(const glm::ivec3& c) const { return game->manager->get_block(c.x, c.y, c.z); }
    // Puts `id` at eye height two cells ahead, clears the way to it, turns the player to face it
    // (along +z) and lets the look ray settle; returns its cell.
    glm::ivec3 block_ahead(int id) {
        frames(2);
        const glm::ivec3 cell = near(0, 1, 2);
        put(near(0, 0, 1), AIR);
        put(near(0, 1, 1), AIR);
        put(cell, id);
        game->player->yaw = 0.0;
        game->player->pitch = 0.0;
        frames(6);
        return cell;
    }

    // A cell high above the spawn column, in a chunk that is loaded from the start.
    glm::ivec3 near_spawn(int dx) const {
        const glm::dvec3 s = game->player->spawn_point;
        return {static_cast<int>(std::floor(s.x)) + dx, 120, static_cast<int>(std::floor(s.z))};
    }
};

}  // namespace tv::gametest
