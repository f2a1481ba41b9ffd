// A steady frame allocates nothing. A loaded world with a standing player, a herd of animals, a
// burst of particles, the survival HUD and the debug text on screen, and the title menu over its
// turning backdrop, each run 100 frames after warm-up without one call to the global allocator
// from any thread. In the world the frame time varies as on a real machine, so the debug text's
// frame rate keeps changing. This program replaces operator new to count those calls.

#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "game/game_fixture.hpp"
#include "render/chunk_manager.hpp"
#include "render/particles.hpp"
#include "world/random.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted(std::size_t n, std::size_t align = 0) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = align ? std::aligned_alloc(align, (n + align - 1) / align * align) : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace tv {
namespace {

using namespace std::chrono_literals;

struct SteadyFrame : gametest::GameTest {
    // Frames until the chunks around (x, z) are generated and meshed and the worker is idle.
    void settle(const ChunkManager& m, double x, double z) {
        const ChunkKey at = chunk_key_of(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(z)));
        auto idle = [&] {
            for (int dx = 1 - RENDER_DISTANCE; dx < RENDER_DISTANCE; ++dx)
                for (int dz = 1 - RENDER_DISTANCE; dz < RENDER_DISTANCE; ++dz)
                    if (!m.is_meshed(at.cx + dx, at.cz + dz)) return false;
            const auto q = m.queue_sizes();
            return m.requested_gen().empty() && m.mesh_requests_pending() == 0 && q[0] + q[1] + q[2] + q[3] == 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!idle() && std::chrono::steady_clock::now() < deadline) {
            app->step();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(idle());
    }

    // The allocations of the next 100 frames.
    long count_100_frames() {
        allocations = 0;
        counting = true;
        frames(100);
        counting = false;
        return allocations.load();
    }

    // From now on, frame times between 1/90 s and 1/12 s drawn from a seeded source, as a loaded
    // machine gives them; every frame that changes the debug text counts in `text_changes`.
    void vary_frame_times(unsigned seed) {
        shown.reserve(1024);
        app->set_frame_hook([this, pick = std::mt19937(seed)]() mutable {
            static constexpr double TIMES[] = {1.0 / 90, 1.0 / 60, 1.0 / 45, 1.0 / 30, 1.0 / 20, 1.0 / 12};
            backend->set_frame_time(TIMES[pick() % std::size(TIMES)]);
            game->update();
            if (game->debug && game->debug->text() != shown) {
                shown.assign(game->debug->text());
                ++text_changes;
            }
        });
    }
    std::string shown;  // the debug text of the last frame
    int text_changes = 0;
};

TEST_F(SteadyFrame, LoadedWorldAllocatesNothing) {
    rng::seed(1737);
    make_game();
    particles::init(gametest::stand_in_atlas());
    WorldStart how = WorldStart::new_world("survival");
    how.seed = 1737;
    game->start_game(how);
    ASSERT_TRUE(game->player);
    ASSERT_TRUE(game->show_debug);
    Player& p = *game->player;
    p.freeze_look = p.freeze_move = true;
    settle(*game->manager, p.pos3.x, p.pos3.z);

    // A herd of standing animals up to the daytime cap (with any animal that spawned meanwhile),
    // so that no spawn is due.
    for (int i = static_cast<int>(game->mobs.size()); i < 10; ++i) {
        auto m = game->_new_mob(i % 2 ? "cow" : "pig", p.pos3 + glm::dvec3(3.0 + i % 5, 0.0, -4.0 + 2.0 * (i / 5)));
        m->speed = 0.0;
        game->_register_mob(std::move(m));
    }
    const glm::dvec3 burst = p.pos3 + glm::dvec3(2.0, 1.0, 0.0);
    particles::system()->block_break(burst, STONE, 8);  // the first burst of a tile makes its quad
    particles::system()->explosion(burst, 26);
    frames(200);
    settle(*game->manager, p.pos3.x, p.pos3.z);
    game->_autosave_t = 1000.0;  // a save is no steady frame

    // The frame rate changes from here on: the warm-up grows the debug label's memory to the
    // longest text it shows.
    vary_frame_times(1737);
    frames(300);

    particles::system()->block_break(burst, STONE, 8);
    particles::system()->explosion(burst, 26);
    const std::size_t herd = game->mobs.size();
    text_changes = 0;
    EXPECT_EQ(count_100_frames(), 0);
    EXPECT_GE(text_changes, 3);  // the frame rate shown changed while the frames were counted
    EXPECT_EQ(game->state, State::playing);
    EXPECT_EQ(game->mobs.size(), herd);
    EXPECT_GE(herd, 10u);
    EXPECT_EQ(game->manager->chunks().size(), 81u);
}

TEST_F(SteadyFrame, TitleMenuOverItsBackdropAllocatesNothing) {
    make_game();
    ASSERT_TRUE(game->bd_manager && game->bd_player);
    settle(*game->bd_manager, game->bd_player->pos3.x, game->bd_player->pos3.z);
    frames(20);
    EXPECT_EQ(count_100_frames(), 0);
    EXPECT_EQ(game->state, State::menu);
}

}  // namespace
}  // namespace tv
