// Mining on real overworld terrain (seed 1737), headless (no GPU upload): the main-thread time
// of the hand's frame step while a survival player with a diamond pickaxe mines a stone block
// until it is gone, at 60 frames a second (17 frames).
//
//   BM_MineBlock/0   a block inside a chunk: the break remeshes that one chunk;
//   BM_MineBlock/1   a block at a chunk corner: the break remeshes the chunk and two neighbours.
//
// The time is that of the whole block, all frames together; the counters split it into the
// median ordinary mining frame and the median breaking frame (set_block with its remesh, the
// break shards and the dropped item).

#include "blocks/block_registry.hpp"
#include "entities/item_entity.hpp"
#include "entities/player.hpp"
#include "items/registry.hpp"
#include "platform/app.hpp"
#include "render/chunk_manager.hpp"
#include "render/particles.hpp"
#include "rules/interaction.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t SEED = 1737;
constexpr double DT = 1.0 / 60.0;

void settle(ChunkManager& m, platform::App& app, double x, double z) {
    auto inner = [&] {
        const ChunkKey p = chunk_key_of(cell_of(x), cell_of(z));
        int n = 0;
        for (int dx = -RENDER_DISTANCE + 1; dx < RENDER_DISTANCE; ++dx)
            for (int dz = -RENDER_DISTANCE + 1; dz < RENDER_DISTANCE; ++dz) n += m.is_meshed(p.cx + dx, p.cz + dz);
        return n;
    };
    while (inner() < 49 || !m.requested_gen().empty() || m.mesh_requests_pending() > 0) {
        m.update(x, z);
        app.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_MineBlock(benchmark::State& state) {
    platform::App app(std::make_unique<platform::HeadlessBackend>(DT));
    particles::init(nullptr);
    ChunkManager world(SEED, nullptr);
    settle(world, app, 8.0, 8.0);

    // The cell: local (8, y, 8) of chunk (0, 0), or the world corner cell (0, y, 0).
    const int x = state.range(0) ? 0 : 8;
    const int z = x;
    int y = WORLD_HEIGHT - 1;
    while (y > 0 && world.get_block(x, y, z) == AIR) --y;
    for (int dy = 1; dy <= 3; ++dy) world.set_block(x, y + dy, z, AIR);

    auto player = platform::spawn<Player>(&world, glm::dvec3(x + 3.5, y + 1.0, z + 0.5), "survival");
    player->set_enabled(false);
    player->inventory.slots[0] = new_stack(items::tool_id(0, 4), 1);
    BlockInteraction hand(&world, *player);
    // The drop becomes a dropped item, as the game makes it.
    std::vector<std::shared_ptr<ItemEntity>> drops;
    hand.on_drop = [&](int id, const glm::dvec3& at) {
        drops.push_back(platform::spawn<ItemEntity>(id, at, nullptr, nullptr));
    };

    // The eye above the cell, looking straight down at it.
    app.camera().position = glm::vec3(x + 0.5f, y + 2.5f, z + 0.5f);
    app.camera().rotation = glm::vec3(90.0f, 0.0f, 0.0f);
    static_cast<platform::HeadlessBackend&>(app.backend()).press("left mouse");
    app.step();

    std::vector<double> mining, breaking;
    for (auto _ : state) {
        world.set_block(x, y, z, STONE);
        player->inventory.slots[0] = new_stack(items::tool_id(0, 4), 1);
        for (auto& d : drops) d->destroy();
        drops.clear();
        app.step();

        double total = 0.0;
        for (int frame = 0; frame < 1000 && world.get_block(x, y, z) == STONE; ++frame) {
            const auto t0 = Clock::now();
            hand.update(DT);
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            total += t;
            (world.get_block(x, y, z) == STONE ? mining : breaking).push_back(t);
        }
        state.SetIterationTime(total);
    }
    state.counters["mining_frame_us"] = median(mining) * 1e6;
    state.counters["break_frame_us"] = median(breaking) * 1e6;
    state.counters["frames_per_block"] = static_cast<double>(mining.size() + breaking.size()) /
                                         static_cast<double>(std::max<std::size_t>(breaking.size(), 1));
    hand.destroy();
    particles::shutdown();
}
BENCHMARK(BM_MineBlock)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
