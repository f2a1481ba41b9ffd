// Building a running world, leaving it, and what stays behind.

#include "game_fixture.hpp"

#include "net/client.hpp"
#include "net/protocol.hpp"
#include "net/server.hpp"
#include "ui/chat_bar.hpp"
#include "ui/death_screen.hpp"
#include "ui/help_overlay.hpp"
#include "ui/hud.hpp"
#include "ui/title_menus.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace tv::gametest {
namespace {

// Threads of this process right now.
std::size_t thread_count() {
    // Linux keeps one entry per thread of the process in /proc/self/task.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Waits (at most a minute) for the thread count to come down to `want`: a chunk worker that was
// busy when its manager stopped finishes its job alone. Returns the last count.
std::size_t settle_threads(std::size_t want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::size_t n = thread_count();
    // Polls every 10 ms. The last count is returned so that the caller's comparison shows how many
    // threads were still left at the deadline.
    while (n > want && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = thread_count();
    }
    return n;
}

// Threads of the title menu: counted once the update check's thread, which has given its answer
// but may not have ended yet, is gone.
std::size_t title_thread_count() {
    // The update check's thread is watched by its id: its entry under /proc/self/task goes away
    // only when the thread has exited.
    const fs::path task = fs::path("/proc/self/task") / std::to_string(no_update_thread.load());
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (fs::exists(task) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(task)) << "the update check's thread never ended";
    return thread_count();
}

// Every live entity but those of the title backdrop (its player and its chunk meshes), which is
// rebuilt over a new seed at every return to the title menu.
std::set<std::uint64_t> lasting_entities(const Game& g) {
    // The backdrop's serials are gathered first, because the backdrop changes at every return to
    // the title menu and must not count as a leftover.
    std::set<std::uint64_t> backdrop;
    if (g.bd_player) backdrop.insert(g.bd_player->serial());
    if (g.bd_manager)
        for (const auto& [key, c] : g.bd_manager->chunks()) {
            if (c.entity) backdrop.insert(c.entity->serial());
            if (c.entity_t) backdrop.insert(c.entity_t->serial());
        }
    std::set<std::uint64_t> out;
    // The result compares sets of serials, so any entity a world made and left alive shows up as a
    // difference.
    for (const auto& e : platform::app().scene().snapshot())
        if (!backdrop.count(e->serial())) out.insert(e->serial());
    return out;
}

using WorldCycle = GameTest;

TEST_F(WorldCycle, StartQuitStartLeavesNothingBehind) {
    particles::init(stand_in_atlas());
    make_game();
    frames(3);
    // The baseline is taken after three frames, once the title screen has built itself.
    const std::set<std::uint64_t> title = lasting_entities(*game);
    const std::size_t title_threads = title_thread_count();

    // Two rounds are run, so the second start and quit prove that the first left nothing behind
    // that changes the cycle.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        start();
        frames(4);
        ASSERT_EQ(game->state, State::playing);
        EXPECT_GT(lasting_entities(*game).size(), title.size() + 100) << "the world should have built its meshes and screens";
        // During play the thread count equals the title's: the world's chunk worker takes the
        // place of the backdrop's.
        EXPECT_EQ(settle_threads(title_threads), title_threads) << "the world's chunk worker replaces the backdrop's";

        // Weak pointers watch the world's objects without keeping them alive; finding them expired
        // after the quit proves no other owner remained.
        std::weak_ptr<ChunkManager> world_manager = game->manager;
        std::weak_ptr<Player> world_player = game->player;
        const ChunkManager* old_backdrop = game->bd_manager.get();
        game->quit_to_menu();
        frames(1);

        EXPECT_EQ(game->state, State::menu);
        EXPECT_FALSE(app->mouse().locked);
        EXPECT_TRUE(world_manager.expired());
        EXPECT_TRUE(world_player.expired());
        EXPECT_TRUE(game->dimensions.empty());
        EXPECT_TRUE(game->items.empty() && game->mobs.empty() && game->projectiles.empty());
        EXPECT_FALSE(game->hotbar || game->hud || game->inv_screen || game->creative_screen || game->table_screen ||
                     game->death_screen || game->help || game->chat || game->weather || game->sky || game->daynight ||
                     game->debug);
        ASSERT_NE(game->bd_manager, nullptr);
        // A new backdrop is built, not the old one reused.
        EXPECT_NE(game->bd_manager.get(), old_backdrop);
        EXPECT_EQ(lasting_entities(*game), title);
        EXPECT_EQ(settle_threads(title_threads), title_threads);
    }
}

TEST_F(WorldCycle, NewWorldIsOnDiskBeforeItsFirstFrame) {
    make_game();
    WorldStart how = WorldStart::new_world("survival");
    how.starter = true;
    how.name = "Cycle";
    game->start_game(how);

    // These files exist straight after start_game, before any frame has run.
    for (const char* f : {"level.json", "inventory.json", "edits.json", "containers.json"})
        EXPECT_TRUE(fs::exists(saves() / "Cycle" / f)) << f;
    EXPECT_EQ(game->state, State::playing);
    EXPECT_TRUE(app->mouse().locked);
    EXPECT_EQ(game->bd_manager, nullptr);
    EXPECT_EQ(game->bd_player, nullptr);
    EXPECT_EQ(game->player->pos3, game->player->spawn_point);
    EXPECT_EQ(game->daynight->time, 1000.0);
    EXPECT_EQ(game->_spawn_t, 3.0);
    // The starter kit fills the first five slots in this order and leaves the sixth empty.
    const int want[5][2] = {{COBBLESTONE, 64}, {PLANKS, 64}, {LOG_OAK, 32}, {SAND, 32}, {DIRT, 32}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(game->player->inventory.slots[i]) << i;
        EXPECT_EQ(game->player->inventory.slots[i]->id, want[i][0]) << i;
        EXPECT_EQ(game->player->inventory.slots[i]->count, want[i][1]) << i;
    }
    EXPECT_FALSE(game->player->inventory.slots[5]);
}

TEST_F(WorldCycle, NewWorldNeverTakesAnotherWorldsFolder) {
    make_game();
    // A folder named "Mine" already exists, so the new world must take "Mine (2)" and leave the
    // old level.json unchanged.
    fs::create_directories(saves() / "Mine");
    std::ofstream(saves() / "Mine" / "level.json") << R"({"seed": 5, "name": "Mine!"})";
    WorldStart how = WorldStart::new_world("survival");
    how.name = "Mine";
    game->start_game(how);
    ASSERT_TRUE(game->world_name);
    EXPECT_EQ(*game->world_name, "Mine (2)");
    std::ifstream in(saves() / "Mine" / "level.json");
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, R"({"seed": 5, "name": "Mine!"})");
}

TEST_F(WorldCycle, InnerChunksAreStreamedSoonAfterStart) {
    make_game();
    start();
    // floor keeps negative positions in the right chunk: x = -1 is chunk -1, where truncation
    // would give 0.
    const int cx = static_cast<int>(std::floor(game->player->pos3.x / 16));
    const int cz = static_cast<int>(std::floor(game->player->pos3.z / 16));
    // This checks the 7 x 7 chunks centred on the player's chunk.
    auto inner_meshed = [&] {
        for (int dx = -3; dx <= 3; ++dx)
            for (int dz = -3; dz <= 3; ++dz)
                if (!game->manager->is_meshed(cx + dx, cz + dz)) return false;
        return true;
    };
    // The worker runs on its own; frames go on (with a moment between them, as real frames have)
    // until it has done its part, however busy the machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int n = 0;
    // Frames run until the check passes or a minute passes; n counts the frames for the failure
    // message.
    while (!inner_meshed() && std::chrono::steady_clock::now() < until) {
        app->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++n;
    }
    EXPECT_TRUE(inner_meshed()) << "after " << n << " frames";
}

// ---------------------------------------------------------------------------------------------
// Death and respawn

TEST_F(WorldCycle, DeathShowsTheScreenAndRespawnRestoresThePlayer) {
    make_game();
    start();
    frames(2);
    Player& p = *game->player;
    p.inventory.add(DIAMOND, 3);
    // The player is moved away, so a respawn that moved them nowhere would show.
    p.pos3 += glm::dvec3(40.0, 5.0, 40.0);
    // A spawn point far out, in chunks nothing has streamed in yet (a bed, say).
    p.spawn_point = glm::dvec3(400.5, 90.0, -380.5);
    const int cx = static_cast<int>(std::floor(p.spawn_point.x / 16)), cz = static_cast<int>(std::floor(p.spawn_point.z / 16));
    // The spawn chunk is not loaded yet. After the respawn it and its four neighbours must exist,
    // so respawning must load them.
    ASSERT_EQ(game->manager->chunk(cx, cz), nullptr);
    p.stats.health = 0;
    p.stats.hunger = 3;
    frames(1);

    EXPECT_EQ(game->state, State::dead);
    EXPECT_TRUE(p.gui_open);
    EXPECT_TRUE(game->death_screen->enabled());
    EXPECT_FALSE(game->death_screen->hardcore());
    EXPECT_FALSE(app->mouse().locked);
    EXPECT_FALSE(game->cross[0]->enabled());
    EXPECT_FALSE(game->hud->enabled());

    // Respawn is called directly rather than through the death screen's button.
    game->_respawn();
    EXPECT_EQ(game->state, State::playing);
    EXPECT_EQ(p.pos3, p.spawn_point);
    EXPECT_EQ(p.prev, p.spawn_point);
    EXPECT_EQ(p.vel, glm::dvec3(0.0));
    EXPECT_EQ(p.stats.health, 20);
    EXPECT_EQ(p.stats.hunger, 20);
    EXPECT_EQ(p.inventory.slots[0]->id, DIAMOND);
    EXPECT_FALSE(p.gui_open);
    EXPECT_TRUE(app->mouse().locked);
    EXPECT_TRUE(game->hud->enabled());
    EXPECT_FALSE(game->death_screen->enabled());
    for (const auto& [dx, dz] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_NE(game->manager->chunk(cx + dx, cz + dz), nullptr) << dx << "," << dz;
}

TEST_F(WorldCycle, APlayerKilledInMidFallLandsUnhurtAfterRespawning) {
    make_game();
    start();
    frames(2);
    Player& p = *game->player;
    p.pos3.y += 40.0;
    p.prev = p.pos3;
    // Frames run until the fall reaches 8 blocks, or 100 frames pass.
    for (int i = 0; i < 100 && p._fall_dist < 8.0; ++i) frames(1);
    ASSERT_FALSE(p.on_ground);
    ASSERT_GE(p._fall_dist, 8.0) << "a fall that would hurt on landing";
    p.stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    game->_respawn();
    frames(40);
    EXPECT_TRUE(p.on_ground);
    // Full health after landing shows that the fall distance gathered before death was dropped at
    // respawn.
    EXPECT_EQ(p.stats.health, 20) << "the fall that ended in death is not taken again at the spawn point";
}

TEST_F(WorldCycle, APlayerDiesWithoutTheIconAtlasToo) {
    // With icons=false the game has no hud and no help, and the death path must still work without
    // them.
    make_game(/*icons=*/false);
    start();
    ASSERT_EQ(game->hud, nullptr);
    ASSERT_EQ(game->help, nullptr);
    game->player->stats.health = 0;
    frames(1);
    EXPECT_EQ(game->state, State::dead);
}

TEST_F(WorldCycle, DeathClosesTheChatBarAndHelp) {
    make_game();
    start();
    // Commands are allowed so that "t" opens the chat bar.
    game->allow_commands = true;
    game->input("t");
    ASSERT_TRUE(game->chat->visible());
    game->player->stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    game->_respawn();
    EXPECT_FALSE(game->chat->visible());
    EXPECT_FALSE(game->player->gui_open);
}

TEST_F(WorldCycle, HardcoreDeathDeletesTheWorldOnLeaving) {
    make_game();
    WorldStart how = WorldStart::new_world("hardcore");
    how.name = "Once";
    game->start_game(how);
    ASSERT_TRUE(fs::exists(saves() / "Once"));
    // Hardcore follows the mode the world started in, not the player's current mode.
    game->player->game_mode = "survival";  // switched by command: the start mode still rules
    game->player->stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    EXPECT_TRUE(game->death_screen->hardcore());
    EXPECT_TRUE(game->_discard_world);
    // Saving at exit must write nothing for a discarded world, and quitting then deletes its
    // folder.
    game->_save_on_exit();  // a lost world is not saved at exit either
    game->quit_to_menu();
    EXPECT_FALSE(fs::exists(saves() / "Once"));
}

// ---------------------------------------------------------------------------------------------
// Saving at exit

TEST_F(WorldCycle, ExitSavesAWorldWhateverScreenIsOverIt) {
    make_game();
    WorldStart how = WorldStart::new_world("survival");
    how.name = "Paused";
    game->start_game(how);
    game->open_pause();
    game->open_options_pause();
    ASSERT_EQ(game->state, State::options);
    game->player->pos3 = {1.25, 90.0, 2.5};
    // Saving at exit must write the player's position even while the options screen, opened from
    // the pause menu, is showing.
    game->_save_on_exit();
    const auto saved = save::load_world(saves(), "Paused");
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->level.player.pos);
    EXPECT_EQ((*saved->level.player.pos)[0], 1.25);
    EXPECT_EQ((*saved->level.player.pos)[1], 90.0);
}

TEST_F(WorldCycle, ExitFromTheTitleMenuWritesNothing) {
    make_game();
    game->_save_on_exit();
    // Not even the saves folder is created when no world is running.
    EXPECT_FALSE(fs::exists(saves()));
}

// ---------------------------------------------------------------------------------------------
// Hosting and joining that fail

TEST_F(WorldCycle, HostingShowsTheBannerAndLeavingEndsTheServer) {
    make_game();
    frames(1);
    const std::size_t title_threads = title_thread_count();
    game->open_multiplayer();
    game->host_game();
    ASSERT_EQ(game->state, State::playing) << game->mp_menu->status()->text();
    ASSERT_NE(game->server, nullptr);
    ASSERT_NE(game->net, nullptr);
    // The host takes player id 1.
    EXPECT_EQ(game->net->pid(), 1);
    EXPECT_TRUE(game->server->running());
    ASSERT_NE(game->host_banner, nullptr);
    EXPECT_EQ(game->host_banner->text(), "Hosting \u2014 others join at  " + _lan_ip());
    EXPECT_EQ(game->host_banner->position(), glm::vec3(0.0f, 0.46f, -0.1f));
    EXPECT_TRUE(game->_saveable);
    EXPECT_TRUE(fs::exists(saves() / "New_World" / "level.json")) << "a hosted world is saved like any other";

    // A shared pointer keeps the banner object alive, so that its destroyed flag can still be read
    // after the quit.
    const std::shared_ptr<platform::Text> banner = game->host_banner;
    const std::weak_ptr<net::Server> server = game->server;
    game->quit_to_menu();
    EXPECT_EQ(game->net, nullptr);
    EXPECT_EQ(game->host_banner, nullptr);
    EXPECT_TRUE(banner->destroyed());
    EXPECT_TRUE(server.expired());
    EXPECT_EQ(settle_threads(title_threads), title_threads);
}

TEST_F(WorldCycle, HostingOnABusyPortReturnsToTheLanMenu) {
    // The blocker holds the port open and listening, so the game cannot host on it.
    PortBlocker busy(/*listen=*/true);
    ASSERT_NE(busy.port(), 0);
    make_game();
    game->lan_port = busy.port();
    const std::set<std::uint64_t> title = lasting_entities(*game);
    game->open_multiplayer();
    game->host_game();

    EXPECT_EQ(game->state, State::multiplayer);
    EXPECT_TRUE(game->mp_menu->enabled());
    EXPECT_EQ(game->mp_menu->status()->text().rfind("Could not host: ", 0), 0u) << game->mp_menu->status()->text();
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(game->manager, nullptr);
    EXPECT_NE(game->bd_manager, nullptr);
    EXPECT_EQ(game->server, nullptr);
    EXPECT_EQ(game->net, nullptr);
    EXPECT_FALSE(app->mouse().locked);
    frames(1);
    // After the failed host, the entity set equals the title's, and the saves folder is still
    // empty.
    EXPECT_EQ(lasting_entities(*game), title);
    EXPECT_TRUE(fs::is_empty(saves())) << "nothing may be saved of a world that never started";
}

TEST_F(WorldCycle, JoiningNowhereKeepsTheLanMenu) {
    // The blocker holds the port without listening on it; joining there must fail and keep the
    // title backdrop.
    PortBlocker refused(/*listen=*/false);
    ASSERT_NE(refused.port(), 0);
    make_game();
    game->lan_port = refused.port();
    const ChunkManager* backdrop = game->bd_manager.get();
    game->open_multiplayer();
    game->join_game("127.0.0.1");
    EXPECT_EQ(game->state, State::multiplayer);
    EXPECT_EQ(game->mp_menu->status()->text().rfind("Could not connect: ", 0), 0u) << game->mp_menu->status()->text();
    EXPECT_EQ(game->bd_manager.get(), backdrop);
    EXPECT_EQ(game->player, nullptr);

    // An empty address fails with a fixed "no address" message.
    game->join_game("");
    EXPECT_EQ(game->mp_menu->status()->text(), "Could not connect: no address");
}

}  // namespace
}  // namespace tv::gametest
