/*
 * Exercises the chunk manager on a headless backend: streaming order and unloading around the
 * player, meshing only chunks whose four edge neighbours are loaded, local, remote and saved block
 * edits with their log, queue and shared cap, spawn search, worker shutdown, retries and stale
 * results, and batched or lagging remeshes. A FakeGen generator shapes chunks with a plain
 * function and records calls, and it can hold the worker thread inside generate() or fail a chosen
 * chunk once, so tests can catch the worker mid-job. settle() keeps calling update() until the
 * square around the player is loaded and nothing is pending. fresh_mesh() rebuilds a chunk's
 * opaque mesh from what is loaded and is compared with shown_mesh() to prove a chunk shows its
 * current blocks.
 */
#include "render/chunk_manager.hpp"

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "platform/headless_fixture.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"
#include "world/overworld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using save::BlockEdit;

// Formats a chunk key for failure messages.
std::string str(const ChunkKey& k) { return "(" + std::to_string(k.cx) + ", " + std::to_string(k.cz) + ")"; }

// A small terrain for tests: every chunk shaped by one function. Calls are recorded in order.
// While held, calls from any thread but the one that made the generator wait for release();
// keys listed in fail_once throw on their next call.
class FakeGen : public ChunkGenerator {
public:
    using Shape = std::function<void(Chunk&)>;
    // The constructing thread is recorded as owner, so generate() called from the test thread, as
    // in preload() or find_spawn(), is never held. Only the worker thread blocks.
    explicit FakeGen(Shape shape = {}) : shape_(std::move(shape)), owner_(std::this_thread::get_id()) {}

    // The call is recorded before any hold, so calls() shows a held key at once. A held worker
    // bumps waiting_ and notifies, which wakes wait_held(), then sleeps until release() clears
    // hold_.
    Chunk generate(int cx, int cz) const override {
        {
            std::unique_lock lock(m_);
            calls_.push_back({cx, cz});
            if (hold_ && std::this_thread::get_id() != owner_) {
                ++waiting_;
                cv_.notify_all();
                cv_.wait(lock, [&] { return !hold_; });
                --waiting_;
            }
            // A fail_once entry is consumed by the first call for its key, so the retry for that
            // chunk succeeds.
            auto f = fail_once_.find({cx, cz});
            if (f != fail_once_.end()) {
                const bool short_array = f->second;
                fail_once_.erase(f);
                // A block array of 10 entries, far shorter than a chunk's, to test how the manager
                // handles a malformed result.
                if (short_array) return Chunk(cx, cz, BlockArray(10, 0), BiomeArray{});
                throw std::runtime_error("test failure");
            }
        }
        // The shape runs after the lock is released, so a slow shape never blocks hold(),
        // release() or calls().
        Chunk c(cx, cz, make_block_array(), BiomeArray{});
        if (shape_) shape_(c);
        return c;
    }
    std::int64_t world_seed() const override { return 0; }

    void hold() {
        std::lock_guard lock(m_);
        hold_ = true;
    }
    bool wait_held() {
        std::unique_lock lock(m_);
        // Returns false after 10 s if no worker has entered generate() while held, so tests fail
        // an ASSERT instead of hanging.
        return cv_.wait_for(lock, 10s, [&] { return waiting_ > 0; });
    }
    // hold_ is cleared under the lock so no waiter misses it. The notify happens after unlocking
    // so woken waiters can take the mutex at once.
    void release() {
        {
            std::lock_guard lock(m_);
            hold_ = false;
        }
        cv_.notify_all();
    }
    // The next call for (cx, cz) throws, or returns a chunk with a short block array.
    void fail_once(int cx, int cz, bool short_array = false) {
        std::lock_guard lock(m_);
        fail_once_[{cx, cz}] = short_array;
    }
    // Returns a copy taken under the lock, since the worker may still be appending.
    std::vector<std::pair<int, int>> calls() const {
        std::lock_guard lock(m_);
        return calls_;
    }

private:
    Shape shape_;
    std::thread::id owner_;
    // mutable because generate() is const but must record calls and block.
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    mutable std::vector<std::pair<int, int>> calls_;
    mutable std::map<std::pair<int, int>, bool> fail_once_;
    mutable int waiting_ = 0;
    bool hold_ = false;
};

// Stone up to y 59 under a grass floor at y 60.
void flat(Chunk& c) {
    // The grass top face sits at y 61, so a flat chunk's mesh tops out at 61.0 until an edit adds
    // something higher.
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 60; ++y) c.set(x, y, z, STONE);
            c.set(x, 60, z, GRASS);
        }
}

GeneratorFactory factory(std::shared_ptr<const ChunkGenerator> gen) {
    // The seed is ignored: every dimension the manager builds gets this same generator.
    return [gen](std::int64_t) { return gen; };
}

ChunkKey player_chunk(double x, double z) { return chunk_key_of(cell_of(x), cell_of(z)); }

// Checks the (2 * RENDER_DISTANCE + 1) square of chunks around the player's chunk, 9 by 9 as the
// tests below expect.
bool square_loaded(const ChunkManager& m, double x, double z) {
    const ChunkKey p = player_chunk(x, z);
    for (int dx = -RENDER_DISTANCE; dx <= RENDER_DISTANCE; ++dx)
        for (int dz = -RENDER_DISTANCE; dz <= RENDER_DISTANCE; ++dz)
            if (!m.chunk(p.cx + dx, p.cz + dz)) return false;
    return true;
}

// Streams around (x, z) until the whole square is loaded and nothing more is asked of the worker.
bool settle(ChunkManager& m, double x, double z) {
    // The 30 s deadline turns a stream that never settles into a false return rather than a hung
    // test.
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        m.update(x, z);
        // Settled means three things: no generation requested, no mesh request outstanding, and
        // every chunk of the square loaded.
        if (m.requested_gen().empty() && m.mesh_requests_pending() == 0 && square_loaded(m, x, z)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Highest vertex y of a chunk's opaque mesh; -1 without one.
float top_of_mesh(const Chunk* c) {
    if (!c || !c->entity || !c->entity->model()) return -1.0f;
    const auto& p = c->entity->model()->data().positions;
    float top = -1.0f;
    // Positions are packed x, y, z, so starting at 1 and stepping by 3 reads every vertex's y.
    for (std::size_t i = 1; i < p.size(); i += 3) top = std::max(top, p[i]);
    return top;
}

// Positions, light and colours of an opaque chunk mesh.
struct Shown {
    std::vector<float> v, n, c;
    bool operator==(const Shown&) const = default;
    std::size_t size() const { return v.size(); }
};

// The opaque mesh the mesher makes for a loaded chunk from what is loaded around it.
Shown fresh_mesh(const ChunkManager& m, int cx, int cz) {
    const Chunk* c = m.chunk(cx, cz);
    mesher::Neighbors nb;
    const ChunkKey keys[4] = {{cx - 1, cz}, {cx + 1, cz}, {cx, cz - 1}, {cx, cz + 1}};
    for (int s = 0; s < 4; ++s)
        if (const Chunk* n = m.chunk(keys[s].cx, keys[s].cz)) nb[s] = n->blocks;
    mesher::Workspace ws;
    auto meshes = mesher::build(ws, c->blocks, nb, &c->biome);
    // An empty Shown stands for "no opaque mesh", which equals shown_mesh() for a chunk with no
    // entity.
    if (!meshes.opaque) return {};
    return {meshes.opaque->v, meshes.opaque->n, meshes.opaque->c};
}

// The opaque mesh a loaded chunk shows.
Shown shown_mesh(const ChunkManager& m, int cx, int cz) {
    const Chunk* c = m.chunk(cx, cz);
    if (!c || !c->entity) return {};
    // Assumes a chunk with an entity has a model; the tests call this only for chunks that were
    // meshed.
    const auto& d = c->entity->model()->data();
    return {d.positions, d.normals, d.colors};
}

struct ChunkManagerTest : HeadlessTest {
    std::shared_ptr<FakeGen> gen = std::make_shared<FakeGen>(flat);
    std::unique_ptr<ChunkManager> make(std::shared_ptr<const ChunkGenerator> g = nullptr) {
        // Passes no texture; the hidden-manager test below passes one in this place.
        return std::make_unique<ChunkManager>(1, nullptr, factory(g ? g : gen));
    }
};

// ---- reads ---------------------------------------------------------------------------------

TEST_F(ChunkManagerTest, ReadsGoToTheChunkHoldingTheCell) {
    auto m = make();
    // Chunk (-1, 0) covers x -16..-1 and z 0..15.
    m->preload(-1, 0);
    m->set_block(-16, 61, 15, GLASS);
    struct Case {
        double x, z;
        bool loaded;
    } loads[] = {{-0.5, 15.9, true}, {-16.0, 0.0, true}, {-16.01, 0.0, false}, {0.0, 0.0, false}, {-8.0, 16.0, false}};
    for (const Case& c : loads) EXPECT_EQ(m->is_loaded(c.x, c.z), c.loaded) << c.x << ", " << c.z;

    EXPECT_EQ(m->get_block(-16, 61, 15), GLASS);
    EXPECT_EQ(m->get_block(-1, 60, 0), GRASS);
    EXPECT_TRUE(m->is_solid(-1, 59, 0));
    EXPECT_FALSE(m->is_solid(-1, 61, 0));
    // Reads above or below the world give air rather than failing, as do reads in unloaded chunks.
    EXPECT_EQ(m->get_block(-1, -1, 0), AIR);
    EXPECT_EQ(m->get_block(-1, 128, 0), AIR);
    EXPECT_EQ(m->get_block(0, 10, 0), AIR);  // chunk (0, 0) is not loaded
}

// ---- streaming order -----------------------------------------------------------------------

TEST_F(ChunkManagerTest, FreshManagerRequestsNearestChunksFirst) {
    auto m = make();
    m->update(0.0, 0.0);
    // A fresh manager asks for 12 chunks in its first update, not the whole square, and nothing
    // can be meshed yet.
    EXPECT_EQ(m->requested_gen().size(), 12u);
    EXPECT_EQ(m->mesh_requests_pending(), 0u);

    const auto deadline = Clock::now() + 30s;
    while (m->queue_sizes()[1] < 12 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Requests go by distance from the player's chunk, with ties broken by cx then cz. So the four
    // edge neighbours come after (0, 0), then the four diagonals, then three of the distance-2
    // chunks; (2, 0) falls past the twelfth.
    const std::vector<std::pair<int, int>> expected = {{0, 0},   {-1, 0}, {0, -1}, {0, 1},  {1, 0},  {-1, -1},
                                                       {-1, 1}, {1, -1}, {1, 1},  {-2, 0}, {0, -2}, {0, 2}};
    EXPECT_EQ(gen->calls(), expected);

    // Only chunks with all four edge neighbours loaded are meshed.
    m->update(0.0, 0.0, 0, 12, 0);
    EXPECT_EQ(m->chunks().size(), 12u);
    std::set<std::pair<int, int>> requested;
    for (const auto& [k, c] : m->chunks())
        if (m->mesh_requested(k.cx, k.cz)) requested.insert({k.cx, k.cz});
    // Of the 12 loaded, (1, 0) lacks (2, 0) and the diagonals lack a distance-2 neighbour, so
    // exactly these four have all four edge neighbours.
    EXPECT_EQ(requested, (std::set<std::pair<int, int>>{{0, 0}, {-1, 0}, {0, -1}, {0, 1}}));
}

TEST_F(ChunkManagerTest, FirstRequestIsThePlayerChunk) {
    struct Case {
        double x, z;
        std::pair<int, int> key;
    } cases[] = {{0.0, 0.0, {0, 0}}, {-0.5, 15.99, {-1, 0}}, {-16.0, -16.01, {-1, -2}}, {47.9, 100.0, {2, 6}}};
    for (const Case& c : cases) {
        // A new generator per case, so the front of calls() is that case's first request.
        auto g = std::make_shared<FakeGen>();
        auto m = make(g);
        m->update(c.x, c.z, 1, 0, 0);
        const auto deadline = Clock::now() + 10s;
        while (g->calls().empty() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(g->calls().empty());
        EXPECT_EQ(g->calls().front(), c.key) << c.x << ", " << c.z;
    }
}

TEST_F(ChunkManagerTest, StandingStillMeshesExactlyTheInner49) {
    auto m = make(make_world_gen(1737));
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    // Extra updates after settling must neither mesh nor request anything more, which the stats
    // below check.
    for (int i = 0; i < 20; ++i) m->update(8.0, 8.0);

    EXPECT_EQ(m->chunks().size(), 81u);
    int meshed = 0;
    for (const auto& [k, c] : m->chunks()) {
        // The outer ring of the 9 by 9 square lacks its outward neighbour, so only the 7 by 7
        // inner chunks are meshed.
        const bool inner = std::max(std::abs(k.cx), std::abs(k.cz)) <= RENDER_DISTANCE - 1;
        EXPECT_EQ(m->is_meshed(k.cx, k.cz), inner) << str(k);
        EXPECT_EQ(c.entity != nullptr, inner) << str(k);
        meshed += m->is_meshed(k.cx, k.cz);
    }
    EXPECT_EQ(meshed, 49);
    // 49 requests for 49 meshes: no chunk was asked twice.
    EXPECT_EQ(m->stats().mesh_requests, 49u);
    EXPECT_EQ(m->stats().meshes_built, 49u);
}

TEST_F(ChunkManagerTest, ChunksWithoutGeometryAreMeshedOnce) {
    auto m = make(std::make_shared<FakeGen>());  // all air
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    for (int i = 0; i < 30; ++i) {
        m->update(8.0, 8.0);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(m->stats().mesh_requests, 49u);
    EXPECT_TRUE(m->is_meshed(0, 0));
    // An all-air chunk counts as meshed although it has no entity, so later updates do not ask for
    // it again.
    EXPECT_EQ(m->chunk(0, 0)->entity, nullptr);
}

TEST_F(ChunkManagerTest, UnloadsBeyondDistanceSix) {
    struct Case {
        double x, z;            // where the player goes from (8, 8)
        bool along_x;           // which axis it moved on
        int dropped, kept1, kept2;  // coordinate on that axis
    } cases[] = {{3 * 16 + 8.0, 8.0, true, -4, -3, -2}, {8.0, -3 * 16 + 8.0, false, 4, 3, 2}};
    for (const Case& c : cases) {
        auto m = make();
        ASSERT_TRUE(settle(*m, 8.0, 8.0));
        std::vector<std::shared_ptr<platform::Entity>> dropped_meshes;
        for (const auto& [k, ch] : m->chunks())
            if ((c.along_x ? k.cx : k.cz) == c.dropped && ch.entity) dropped_meshes.push_back(ch.entity);

        m->update(c.x, c.z);
        std::map<int, int> per_line;
        for (const auto& [k, ch] : m->chunks()) ++per_line[c.along_x ? k.cx : k.cz];
        EXPECT_EQ(per_line.count(c.dropped), 0u);
        EXPECT_EQ(per_line[c.kept1], 9);
        EXPECT_EQ(per_line[c.kept2], 9);
        for (const auto& e : dropped_meshes) EXPECT_TRUE(e->destroyed());
    }
}

// ---- edits ---------------------------------------------------------------------------------

TEST_F(ChunkManagerTest, SetBlockRemeshesTheChunkAndTheNeighboursItsCellTouches) {
    using Keys = std::set<std::pair<int, int>>;
    struct Case {
        int lx, lz;
        Keys remeshed;
    } cases[] = {
        {0, 15, {{0, 0}, {-1, 0}, {0, 1}}},  {15, 0, {{0, 0}, {1, 0}, {0, -1}}}, {15, 15, {{0, 0}, {1, 0}, {0, 1}}},
        {0, 7, {{0, 0}, {-1, 0}}},           {7, 0, {{0, 0}, {0, -1}}},          {7, 7, {{0, 0}}},
    };
    auto m = make();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    // Each case stacks its block one cell higher, so the top of (0, 0)'s mesh proves the edit is
    // shown there.
    int y = 70;
    for (const Case& c : cases) {
        std::map<std::pair<int, int>, std::shared_ptr<platform::Entity>> before;
        for (int cx = -1; cx <= 1; ++cx)
            for (int cz = -1; cz <= 1; ++cz) before[{cx, cz}] = m->chunk(cx, cz)->entity;
        const std::size_t remeshes = m->stats().remeshes;

        ++y;
        EXPECT_TRUE(m->set_block(c.lx, y, c.lz, STONE));

        Keys changed;
        for (const auto& [k, e] : before)
            if (m->chunk(k.first, k.second)->entity != e) {
                changed.insert(k);
                EXPECT_TRUE(e->destroyed());
            }
        EXPECT_EQ(changed, c.remeshed) << c.lx << ", " << c.lz;
        EXPECT_EQ(m->stats().remeshes - remeshes, c.remeshed.size());
        EXPECT_EQ(top_of_mesh(m->chunk(0, 0)), y + 1.0f);
    }
}

TEST_F(ChunkManagerTest, SetBlockLogsAndCallsBackInOrder) {
    auto m = make();
    m->preload(0, 0);
    std::vector<std::string> calls;
    // For one edit, on_block_change fires before on_set_block. With notify set to false only
    // on_set_block is skipped, and a remote edit fires only on_block_change.
    m->on_block_change = [&](int x, int y, int z, int id) {
        calls.push_back("change " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                        std::to_string(id));
    };
    m->on_set_block = [&](int x, int y, int z, int id) {
        calls.push_back("send " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                        std::to_string(id));
    };
    EXPECT_TRUE(m->set_block(3, 60, 4, GRASS));        // the id the cell holds: still a full edit
    EXPECT_TRUE(m->set_block(3, 61, 4, TORCH, false));  // no notify
    EXPECT_TRUE(m->apply_remote_edit(3, 62, 4, STONE));  // loaded: applied without notify
    EXPECT_EQ(calls, (std::vector<std::string>{"change 3 60 4 2", "send 3 60 4 2", "change 3 61 4 117",
                                               "change 3 62 4 1"}));
    EXPECT_EQ(m->edit_log(), (std::vector<BlockEdit>{{3, 60, 4, GRASS}, {3, 61, 4, TORCH}, {3, 62, 4, STONE}}));
    EXPECT_EQ(m->get_block(3, 62, 4), STONE);
    // Three remeshes: rewriting a cell with the id it already holds is still logged and still
    // remeshes.
    EXPECT_EQ(m->stats().remeshes, 3u);
}

int unregistered_id() {
    // Returns the first id in 1..255 the registry lacks, or -1 if all are registered; the assert
    // in the test rules out -1.
    for (int id = 1; id < 256; ++id)
        if (!blocks::get(id)) return id;
    return -1;
}

TEST_F(ChunkManagerTest, RefusedEditsLeaveNoTrace) {
    struct Case {
        const char* what;
        int x, y, z, id;
        // Only a valid id inside the world's height is queued for an unloaded chunk. An id of 1000
        // in the same unloaded chunk is still refused, so the id is checked before queuing.
        bool remote_accepted;  // apply_remote_edit queues edits for unloaded chunks
    } cases[] = {
        {"above the world", 5, 128, 5, STONE, false},
        {"below the world", 5, -1, 5, STONE, false},
        {"unloaded chunk", 16 * 5, 70, 0, STONE, true},
        {"id 256", 5, 70, 5, 256, false},
        {"id -1", 5, 70, 5, -1, false},
        {"id 1000", 16 * 5, 70, 0, 1000, false},
        {"unregistered id", 5, 70, 5, unregistered_id(), false},
    };
    ASSERT_GT(unregistered_id(), 0);
    for (const Case& c : cases) {
        auto m = make();
        m->preload(0, 0);
        int callbacks = 0;
        m->on_block_change = [&](int, int, int, int) { ++callbacks; };
        m->on_set_block = [&](int, int, int, int) { ++callbacks; };
        // Out-of-world cells read as air, so before also works for the first two cases.
        const int before = m->get_block(c.x, c.y, c.z);

        EXPECT_FALSE(m->set_block(c.x, c.y, c.z, c.id)) << c.what;
        EXPECT_TRUE(m->edit_log().empty()) << c.what;
        EXPECT_EQ(m->apply_remote_edit(c.x, c.y, c.z, c.id), c.remote_accepted) << c.what;
        EXPECT_EQ(m->edit_log().size(), c.remote_accepted ? 1u : 0u) << c.what;
        EXPECT_EQ(m->pending_edits().size(), c.remote_accepted ? 1u : 0u) << c.what;
        EXPECT_EQ(m->get_block(c.x, c.y, c.z), before) << c.what;
        EXPECT_EQ(callbacks, 0) << c.what;
        EXPECT_EQ(m->stats().remeshes, 0u) << c.what;
    }
}

TEST_F(ChunkManagerTest, EditsSurviveUnloadAndReload) {
    auto m = make(make_world_gen(1737));
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    // Scans down from the top at (5, 5) to the highest non-air block of the real terrain.
    const int ground = [&] {
        int y = WORLD_HEIGHT - 1;
        while (m->get_block(5, y, 5) == AIR) --y;
        return y;
    }();
    ASSERT_LT(ground, 120);
    ASSERT_TRUE(m->set_block(5, ground + 3, 5, STONE));
    ASSERT_TRUE(m->set_block(5, ground + 3, 5, GLASS));  // the last edit of a cell wins
    ASSERT_TRUE(m->set_block(5, ground, 5, AIR));
    // x -1 and z -16 are local (15, 0) of chunk (-1, -1).
    ASSERT_TRUE(m->set_block(-1, ground, -16, COBBLESTONE));  // chunk (-1, -1), local (15, 0)
    const auto log = m->edit_log();

    // Moving 20 chunks away unloads the whole starting square, so the edits can only live on in
    // the pending queue.
    ASSERT_TRUE(settle(*m, 20 * 16 + 8.0, 8.0));
    ASSERT_FALSE(m->is_loaded(5, 5));
    EXPECT_EQ(m->get_block(5, ground + 3, 5), AIR);
    const auto& pending = m->pending_edits();
    ASSERT_EQ(pending.count({0, 0}), 1u);
    // Queued edits keep local coordinates and only the last id per cell: the STONE at ground + 3
    // was replaced by GLASS.
    EXPECT_EQ(pending.at({0, 0}), (ChunkManager::LocalEdits{{5, ground + 3, 5, GLASS}, {5, ground, 5, AIR}}));
    EXPECT_EQ(pending.at({-1, -1}), (ChunkManager::LocalEdits{{15, ground, 0, COBBLESTONE}}));

    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    // Reloading writes the queued edits into the regenerated chunks and removes their queue
    // entries.
    EXPECT_EQ(m->get_block(5, ground + 3, 5), GLASS);
    EXPECT_EQ(m->get_block(5, ground, 5), AIR);
    EXPECT_EQ(m->get_block(-1, ground, -16), COBBLESTONE);
    EXPECT_EQ(m->pending_edits().count({0, 0}), 0u);
    EXPECT_EQ(m->edit_log(), log);  // writing edits back logs nothing
    // The reloaded chunk's mesh already includes the written-back edits.
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));
}

// A flood of rewrites of a few cells, local and remote, loaded or not, keeps one log entry per
// cell with the id written last, in the order the cells were first edited.
TEST_F(ChunkManagerTest, TheEditLogHoldsOneEntryPerCell) {
    auto m = make();
    m->preload(0, 0);
    // The guard lives until the test ends, so 30000 edits cost no remesh each.
    auto batch = m->defer_remesh();  // one remesh at the end, not one per edit
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(m->set_block(3, 60, 4, i % 2 ? STONE : DIRT));
        ASSERT_TRUE(m->apply_remote_edit(40, 70, 2, i % 2 ? GLASS : SAND));  // chunk (2, 0): not loaded
        ASSERT_TRUE(m->apply_remote_edit(3, 61, 4, i % 3 ? TORCH : AIR));
    }
    // The last round is i = 9999: odd, so STONE and GLASS, and 9999 % 3 == 0, so AIR. Entries stay
    // in first-edit order.
    EXPECT_EQ(m->edit_log(), (std::vector<BlockEdit>{{3, 60, 4, STONE}, {40, 70, 2, GLASS}, {3, 61, 4, AIR}}));
    EXPECT_LT(m->pending_edits().at({2, 0}).size(), 100u) << "queued rewrites are folded too";
    // The queue holds local coordinates: x 40 in chunk 2 is local 8.
    EXPECT_EQ(m->pending_edits().at({2, 0}).back(), (BlockEdit{8, 70, 2, GLASS}));
}

// Two dimensions share a cap of four edited cells. Past it every road refuses a new cell without
// a trace (no block, no log entry, no queued edit, no callback) and counts the refusal; cells
// already edited are written again by every road; a save's own edits always come back.
TEST_F(ChunkManagerTest, TheWorldsEditedCellsStopAtTheirCapWhileEditedCellsStillChange) {
    // One shared cap of four cells for both managers. The same coordinates in a and in b count as
    // two cells.
    auto cells = std::make_shared<EditCells>(4);
    auto a = std::make_unique<ChunkManager>(1, nullptr, factory(gen), cells);
    auto b = std::make_unique<ChunkManager>(1, nullptr, factory(gen), cells);
    a->preload(0, 0);
    b->preload(0, 0);
    int callbacks = 0;
    for (ChunkManager* m : {a.get(), b.get()}) {
        m->on_block_change = [&](int, int, int, int) { ++callbacks; };
        m->on_set_block = [&](int, int, int, int) { ++callbacks; };
    }
    enum Road { local, remote, saved };
    struct Step {
        const char* what;
        ChunkManager* m;
        Road road;
        int x, y, z, id;
        bool accepted;
        std::size_t used, refused;
    } steps[] = {
        {"a: a first cell, loaded", a.get(), local, 1, 70, 1, STONE, true, 1, 0},
        {"a: a cell of an unloaded chunk", a.get(), remote, 40, 70, 2, GLASS, true, 2, 0},
        {"b: a cell of the other dimension", b.get(), local, 1, 70, 1, DIRT, true, 3, 0},
        {"b: the last free cell", b.get(), remote, 3, 70, 3, SAND, true, 4, 0},
        {"a: a new loaded cell past the cap", a.get(), local, 2, 70, 2, STONE, false, 4, 1},
        {"a: a new cell from a peer, loaded", a.get(), remote, 2, 70, 2, STONE, false, 4, 2},
        {"a: a new cell from a peer, not loaded", a.get(), remote, 90, 70, 90, STONE, false, 4, 3},
        {"b: the same id as the cell holds", b.get(), local, 5, 60, 5, STONE, false, 4, 4},
        {"a: rewriting an edited cell", a.get(), local, 1, 70, 1, AIR, true, 4, 4},
        {"a: a peer rewriting a queued cell", a.get(), remote, 40, 70, 2, SAND, true, 4, 4},
        {"b: a peer rewriting a loaded cell", b.get(), remote, 1, 70, 1, PLANKS, true, 4, 4},
        {"a: a saved edit of a new loaded cell", a.get(), saved, 2, 71, 2, GLASS, true, 5, 4},
        {"b: a saved edit of a new unloaded cell", b.get(), saved, 50, 70, 50, STONE, true, 6, 4},
        {"b: an edit outside the world stays refused", b.get(), saved, 50, 128, 50, STONE, false, 6, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = s.m->get_block(s.x, s.y, s.z);
        const auto log = s.m->edit_log();
        const std::size_t queued = s.m->pending_edits().size();
        const int calls = callbacks;
        // Routes each step through set_block, apply_remote_edit or apply_saved_edit according to
        // its road.
        const bool ok = s.road == local    ? s.m->set_block(s.x, s.y, s.z, s.id)
                        : s.road == remote ? s.m->apply_remote_edit(s.x, s.y, s.z, s.id)
                                           : s.m->apply_saved_edit(s.x, s.y, s.z, s.id);
        EXPECT_EQ(ok, s.accepted);
        EXPECT_EQ(cells->used(), s.used);
        EXPECT_EQ(cells->refused(), s.refused);
        if (!s.accepted) {
            EXPECT_EQ(s.m->get_block(s.x, s.y, s.z), before);
            EXPECT_EQ(s.m->edit_log(), log);
            EXPECT_EQ(s.m->pending_edits().size(), queued);
            EXPECT_EQ(callbacks, calls);
        } else if (s.m->is_loaded(s.x, s.z)) {
            EXPECT_EQ(s.m->get_block(s.x, s.y, s.z), s.id);
        }
    }
    EXPECT_EQ(a->edit_log(), (std::vector<BlockEdit>{{1, 70, 1, AIR}, {40, 70, 2, SAND}, {2, 71, 2, GLASS}}));
    EXPECT_EQ(b->edit_log(), (std::vector<BlockEdit>{{1, 70, 1, PLANKS}, {3, 70, 3, SAND}, {50, 70, 50, STONE}}));
    // (90, 90) lies in chunk (5, 5); the refused edit left no queue entry there.
    EXPECT_EQ(a->pending_edits().count({5, 5}), 0u) << "a refused edit queues nothing for its chunk";
    EXPECT_EQ(EditCells().cap(), EDIT_LOG_CELLS);
    // A manager made without an EditCells gets one with the default cap.
    EXPECT_EQ(make()->edit_cells()->cap(), EDIT_LOG_CELLS) << "a manager of its own counts against the game's cap";
}

TEST_F(ChunkManagerTest, RemoteEditForAnUnloadedChunkIsLoggedAndShownOnStreamIn) {
    auto m = make();
    int callbacks = 0;
    m->on_block_change = [&](int, int, int, int) { ++callbacks; };
    m->on_set_block = [&](int, int, int, int) { ++callbacks; };

    // With nothing loaded, a valid remote edit is logged and queued for chunk (0, 0); y -1 and 128
    // are refused.
    EXPECT_TRUE(m->apply_remote_edit(5, 100, 5, STONE));
    EXPECT_FALSE(m->apply_remote_edit(5, -1, 5, STONE));
    EXPECT_FALSE(m->apply_remote_edit(5, 128, 5, STONE));
    EXPECT_EQ(m->edit_log(), (std::vector<BlockEdit>{{5, 100, 5, STONE}}));
    EXPECT_EQ(m->pending_edits().at({0, 0}), (ChunkManager::LocalEdits{{5, 100, 5, STONE}}));
    EXPECT_EQ(callbacks, 0);

    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    EXPECT_EQ(m->get_block(5, 100, 5), STONE);
    // The queued stone at y 100 is applied on stream-in and meshed, topping the mesh at 101, with
    // no callbacks fired.
    EXPECT_EQ(top_of_mesh(m->chunk(0, 0)), 101.0f);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(m->edit_log().size(), 1u);
}

TEST_F(ChunkManagerTest, RemoteEditOnTheBorderOfAnUnloadedChunkRemeshesItsNeighbourLater) {
    auto m = make();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    // (1, 0) is meshed with all four neighbours before the player moves away.
    ASSERT_TRUE(m->meshed_with_neighbours(1, 0));
    // At cx 7, chunk (0, 0) is 7 away and unloads, while (1, 0) is 6 away and stays.
    m->update(7 * 16 + 8.0, 8.0, 0, 0, 0);  // player at cx 7: chunk (0, 0) drops, (1, 0) stays
    ASSERT_FALSE(m->is_loaded(8.0, 8.0));
    ASSERT_TRUE(m->is_meshed(1, 0));

    // A peer builds a wall along local x 15 of chunk (0, 0), next to chunk (1, 0).
    for (int y = 61; y < 70; ++y)
        for (int z = 0; z < 16; ++z) ASSERT_TRUE(m->apply_remote_edit(15, y, z, STONE));
    // The queued wall borders (1, 0)'s x 0 face, so (1, 0) loses its meshed-with-neighbours state
    // although (0, 0) is unloaded. After reload, (1, 0) is remeshed against the wall.
    EXPECT_FALSE(m->meshed_with_neighbours(1, 0));
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    EXPECT_TRUE(m->meshed_with_neighbours(1, 0));
    EXPECT_EQ(shown_mesh(*m, 1, 0), fresh_mesh(*m, 1, 0));
}

TEST_F(ChunkManagerTest, HiddenManagerMakesDisabledEntities) {
    auto texture = std::make_shared<const platform::Texture>(platform::Image(16, 16));
    auto m = std::make_unique<ChunkManager>(1, texture, factory(gen));
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    const auto& e = m->chunk(0, 0)->entity;
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->enabled());
    // Entities sit at the chunk's world origin, cx * 16 and cz * 16: (-2, 3) sits at (-32, 0, 48).
    EXPECT_EQ(e->position(), glm::vec3(0.0f));
    EXPECT_EQ(m->chunk(-2, 3)->entity->position(), glm::vec3(-32.0f, 0.0f, 48.0f));
    // Cube faces of opaque blocks: front faces only, no alpha cut, drawn first and nearest first.
    EXPECT_EQ(e->shader(), chunk_solid_shader());
    EXPECT_EQ(e->texture(), texture);
    EXPECT_FALSE(e->two_sided());
    EXPECT_EQ(e->draw_bin(), platform::DrawBin::opaque);
    // Everything else (here glass and a slab) from both sides with the cut, after them.
    EXPECT_EQ(m->chunk(0, 0)->entity_t, nullptr);
    ASSERT_TRUE(m->set_block(5, 90, 5, GLASS));
    ASSERT_TRUE(m->set_block(6, 90, 5, SLAB_STONE));
    const auto& t = m->chunk(0, 0)->entity_t;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->shader(), chunk_light_shader());
    EXPECT_EQ(t->texture(), texture);
    EXPECT_TRUE(t->two_sided());
    EXPECT_EQ(t->draw_bin(), platform::DrawBin::cutout);
    EXPECT_EQ(t->position(), glm::vec3(0.0f));

    // While hidden, both existing entities and ones made by later remeshes stay disabled, until
    // set_visible(true) enables every chunk entity again.
    m->set_visible(false);
    EXPECT_FALSE(m->chunk(0, 0)->entity->enabled());
    ASSERT_TRUE(m->set_block(3, 80, 3, STONE));
    const auto remeshed = m->chunk(0, 0)->entity;
    EXPECT_FALSE(remeshed->enabled());
    EXPECT_FALSE(remeshed->visible());

    m->set_visible(true);
    EXPECT_TRUE(remeshed->enabled());
    for (const auto& [k, c] : m->chunks())
        if (c.entity) {
            EXPECT_TRUE(c.entity->enabled()) << str(k);
        }
}

TEST_F(ChunkManagerTest, PreloadWhileGenerationIsUnderWayKeepsTheChunk) {
    auto m = make();
    gen->hold();
    m->update(8.0, 8.0);
    // The worker is blocked inside generate(0, 0). preload() on the owner thread is not held, so
    // it loads the chunk synchronously meanwhile.
    ASSERT_TRUE(gen->wait_held());  // the worker is inside generate(0, 0)

    const Chunk& c = m->preload(0, 0);
    ASSERT_TRUE(m->set_block(4, 90, 4, GLASS));
    const auto entity = c.entity;
    ASSERT_TRUE(entity);

    gen->release();
    const auto deadline = Clock::now() + 30s;
    // Waits until the worker's result for (0, 0) has come back and been handled.
    while (m->requested_gen().count({0, 0}) && Clock::now() < deadline) {
        m->update(8.0, 8.0, 0, 0, 0);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(m->requested_gen().count({0, 0}), 0u);
    // The late result must not replace the preloaded chunk: same address, same edit, same live
    // entity.
    EXPECT_EQ(m->chunk(0, 0), &c);
    EXPECT_EQ(m->get_block(4, 90, 4), GLASS);
    EXPECT_EQ(c.entity, entity);
    EXPECT_FALSE(entity->destroyed());
}

// ---- spawn search --------------------------------------------------------------------------

TEST_F(ChunkManagerTest, FindSpawnTakesTheFirstSurfaceColumnRingByRing) {
    struct Column {
        int top;
        int id;
    };
    struct Case {
        const char* what;
        // Each listed chunk gets stone up to top - 1 and the given block at top, in column (8, 8).
        std::map<std::pair<int, int>, Column> columns;  // column (8, 8) of these chunks; others air
        SpawnColumn expected;
    } cases[] = {
        {"grass at the origin", {{{0, 0}, {70, GRASS}}}, {8.5, 8.5, 71.0}},
        {"sand at sea level", {{{0, 0}, {64, SAND}}}, {8.5, 8.5, 65.0}},
        {"ring order",
         {{{0, 0}, {63, GRASS}},          // below sea level
          {{-1, -1}, {80, STONE}},        // not a surface block
          {{-1, 1}, {90, SNOW_LAYER}},    // first match: cx -1 before cx 1
          {{1, -1}, {70, GRASS}},
          {{0, -1}, {75, GRASS}}},         // cx 0 comes after cx -1
         {-7.5, 24.5, 91.0}},
    };
    for (const Case& c : cases) {
        auto g = std::make_shared<FakeGen>([cols = c.columns](Chunk& ch) {
            auto it = cols.find({ch.cx, ch.cz});
            if (it == cols.end()) return;
            for (int y = 0; y < it->second.top; ++y) ch.set(8, y, 8, STONE);
            ch.set(8, it->second.top, 8, static_cast<std::uint8_t>(it->second.id));
        });
        auto m = make(g);
        EXPECT_EQ(m->find_spawn(), c.expected) << c.what;
        // find_spawn generates what it reads on the calling thread and leaves no worker requests
        // behind.
        EXPECT_EQ(m->requested_gen().size(), 0u) << c.what;
    }
}

TEST_F(ChunkManagerTest, FindSpawnSearchesEveryChunkWithinElevenBeforeGivingUp) {
    auto g = std::make_shared<FakeGen>();
    auto m = make(g);
    // With no surface anywhere, every chunk within 11 is loaded (23 by 23) before the fixed
    // fallback is returned.
    EXPECT_EQ(m->find_spawn(), (SpawnColumn{0.5, 0.5, 66.0}));
    EXPECT_EQ(m->chunks().size(), 23u * 23u);
    EXPECT_EQ(g->calls().front(), std::make_pair(0, 0));
    // Each ring starts at its (-cx, -cz) corner and the last call is the far corner (11, 11).
    EXPECT_EQ(g->calls()[1], std::make_pair(-1, -1));
    EXPECT_EQ(g->calls().back(), std::make_pair(11, 11));
}

TEST_F(ChunkManagerTest, FindSpawnOnRealTerrainStandsOnASurfaceBlock) {
    auto m = make(make_world_gen(1737));
    const SpawnColumn s = m->find_spawn();
    const int x = cell_of(s.x), z = cell_of(s.z), y = static_cast<int>(s.y);
    // The spawn is the centre of a column, one cell above a surface block at or above sea level.
    EXPECT_EQ(s.x - x, 0.5);
    EXPECT_EQ(s.z - z, 0.5);
    ASSERT_GE(y - 1, SEA_LEVEL);
    const int top = m->get_block(x, y - 1, z);
    EXPECT_TRUE(top == GRASS || top == SAND || top == SNOW_LAYER) << top;
    EXPECT_EQ(m->get_block(x, y, z), AIR);
}

// ---- worker life ---------------------------------------------------------------------------

TEST_F(ChunkManagerTest, StopReturnsWithinASecondWithEmptyQueues) {
    {
        // An idle or briefly busy worker ends within the wait: it is joined, so nothing of it
        // (its generator, say) outlives the manager.
        auto brief = std::make_shared<FakeGen>(flat);
        // The weak pointer watches the generator. Once the manager is gone, only a worker still
        // running could keep it alive.
        std::weak_ptr<FakeGen> watch = brief;
        auto m = make(brief);
        brief.reset();
        m->update(8.0, 8.0);
        m->stop();
        // stop() empties every queue.
        EXPECT_EQ(m->queue_sizes(), (std::array<std::size_t, 4>{0, 0, 0, 0}));
        m.reset();
        EXPECT_TRUE(watch.expired()) << "the worker was left running";
    }

    // A worker held in a job is waited for a second, then left to finish alone: stop returns
    // although the job never ends before the test lets it.
    auto busy = std::make_shared<FakeGen>(flat);
    std::weak_ptr<FakeGen> watch = busy;
    auto m = make(busy);
    busy->hold();
    m->update(8.0, 8.0);
    ASSERT_TRUE(busy->wait_held());
    const auto t0 = Clock::now();
    // stop() runs on another thread so a stop that blocks on the held job cannot hang the test.
    // Release happens only if it failed, so the async thread can finish.
    auto stopped = std::async(std::launch::async, [&] { m->stop(); });
    const bool returned = stopped.wait_for(60s) == std::future_status::ready;
    const auto took = Clock::now() - t0;
    if (!returned) busy->release();
    ASSERT_TRUE(returned) << "stop waited for the held job";
    // stop() waits about a second for the held job before returning without it.
    EXPECT_GE(took, 900ms);
    EXPECT_EQ(m->queue_sizes(), (std::array<std::size_t, 4>{0, 0, 0, 0}));

    // The worker outlives its manager and finishes its job with what it owns.
    m.reset();
    gen.reset();
    // After the manager is gone, releasing lets the worker finish its job with the generator it
    // still owns. The watch then expires once the worker lets go.
    busy->release();
    busy.reset();
    const auto deadline = Clock::now() + 10s;
    while (!watch.expired() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
}

TEST_F(ChunkManagerTest, FailedGenerationIsAskedForAgain) {
    gen->fail_once(0, 0);
    // Both a thrown exception and a short block array count as failed jobs and are logged with the
    // chunk key.
    gen->fail_once(1, 0, true);  // a chunk with a short block array
    auto m = make();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m->stats().failed_jobs, 2u);
    EXPECT_NE(err.find("chunk (0, 0): generation failed"), std::string::npos) << err;
    EXPECT_NE(err.find("chunk (1, 0): generation failed"), std::string::npos) << err;
    // fail_once is consumed, so the retried requests succeed and both chunks end up meshed.
    EXPECT_TRUE(m->is_meshed(0, 0));
    EXPECT_TRUE(m->is_meshed(1, 0));

    gen->fail_once(30, 30);
    // preload() runs the generator on the calling thread, so the exception reaches the caller and
    // no chunk is kept.
    EXPECT_THROW(m->preload(30, 30), std::runtime_error);
    EXPECT_EQ(m->chunk(30, 30), nullptr);
}

// ---- meshes that must be made again --------------------------------------------------------

TEST_F(ChunkManagerTest, MeshMadeWithoutNeighboursIsRemadeOnceTheyLoad) {
    auto m = make();
    m->preload(0, 0);
    // An edit meshes a lone chunk at once, with walls along every border, since no neighbours are
    // loaded.
    ASSERT_TRUE(m->set_block(8, 61, 8, STONE));  // meshed at once, alone: open borders
    ASSERT_TRUE(m->is_meshed(0, 0));
    EXPECT_FALSE(m->meshed_with_neighbours(0, 0));
    const std::size_t alone = shown_mesh(*m, 0, 0).size();

    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    EXPECT_TRUE(m->meshed_with_neighbours(0, 0));
    const auto shown = shown_mesh(*m, 0, 0);
    EXPECT_EQ(shown, fresh_mesh(*m, 0, 0));
    // With neighbours loaded the border faces are hidden, so the remade mesh has fewer vertices.
    EXPECT_LT(shown.size(), alone);  // the border walls are gone
}

TEST_F(ChunkManagerTest, LateMeshOfAChunkLoadedAgainIsDropped) {
    auto m = make();
    const ChunkKey around[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const ChunkKey& k : around) m->preload(k.cx, k.cz);

    gen->hold();
    m->update(8.0, 8.0, 1, 0, 0);
    // The update with 1, 0, 0 hands the worker a generation job it blocks in. The update with 0,
    // 12, 0 then queues a mesh request for (0, 0) behind it.
    ASSERT_TRUE(gen->wait_held());  // the worker is stuck in front of every mesh request
    m->update(8.0, 8.0, 0, 12, 0);
    ASSERT_TRUE(m->mesh_requested(0, 0));

    // Unloading and preloading again, plus a queued edit, makes a second request for the same key
    // while the first is still queued.
    m->update(20 * 16 + 8.0, 8.0, 0, 0, 0);  // everything unloads
    ASSERT_FALSE(m->is_loaded(8.0, 8.0));
    ASSERT_TRUE(m->apply_remote_edit(5, 100, 5, STONE));
    for (const ChunkKey& k : around) m->preload(k.cx, k.cz);
    m->update(8.0, 8.0, 0, 12, 0);  // a second request for the same key
    ASSERT_TRUE(m->mesh_requested(0, 0));

    gen->release();
    const auto deadline = Clock::now() + 30s;
    while ((m->mesh_requests_pending() > 0 || m->queue_sizes()[3] > 0) && Clock::now() < deadline) {
        m->update(8.0, 8.0, 0, 0, 4);
        std::this_thread::sleep_for(1ms);
    }
    // The first job's result belongs to the chunk's earlier life and is dropped, so the shown mesh
    // includes the stone at y 100.
    EXPECT_EQ(m->stats().stale_dropped, 1u);
    EXPECT_EQ(top_of_mesh(m->chunk(0, 0)), 101.0f);
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));
}

// ---- batched remeshing ---------------------------------------------------------------------

TEST_F(ChunkManagerTest, EditsInABatchRemeshEachChunkOnce) {
    auto m = make();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    const std::size_t before = m->stats().remeshes;
    const auto old_entity = m->chunk(0, 0)->entity;
    {
        // Remeshing waits for the outermost guard; the inner guard ending does nothing yet.
        auto outer = m->defer_remesh();
        {
            auto inner = m->defer_remesh();
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    for (int y = 61; y < 65; ++y) ASSERT_TRUE(m->set_block(x, y, z, x % 3 ? STONE : GLASS));
        }
        EXPECT_EQ(m->marked_count(), 5u);  // the chunk and its four edge neighbours
        EXPECT_EQ(m->stats().remeshes, before);
        EXPECT_EQ(m->chunk(0, 0)->entity, old_entity);
    }
    EXPECT_EQ(m->marked_count(), 0u);
    // Each of the five marked chunks is remeshed exactly once, however many of its cells were
    // edited.
    EXPECT_EQ(m->stats().remeshes, before + 5);
    for (const ChunkKey& k : {ChunkKey{0, 0}, ChunkKey{-1, 0}, ChunkKey{1, 0}, ChunkKey{0, -1}, ChunkKey{0, 1}})
        EXPECT_EQ(shown_mesh(*m, k.cx, k.cz), fresh_mesh(*m, k.cx, k.cz)) << str(k);

    // update() remeshes what is marked before it returns, batch or not.
    auto batch = m->defer_remesh();
    ASSERT_TRUE(m->set_block(3, 90, 3, STONE));
    EXPECT_EQ(m->marked_count(), 1u);
    // update() remeshes marked chunks even while a batch guard is alive.
    m->update(8.0, 8.0);
    EXPECT_EQ(m->marked_count(), 0u);
    EXPECT_EQ(top_of_mesh(m->chunk(0, 0)), 91.0f);
}

// Edits from peers come as a stream: inside a lag scope they leave their chunks lagging, and
// settle_lagging() remeshes each once its stream pauses for a call or has lagged too long.
TEST_F(ChunkManagerTest, EditsInALagScopeTrailUntilTheirStreamPauses) {
    auto m = make();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    const std::size_t before = m->stats().remeshes;
    const auto old_entity = m->chunk(0, 0)->entity;
    constexpr double FRAME = 0.05, MAX_LAG = 1.0;

    // A stream into chunk (0, 0) over 10 frames (0.5 s): nothing is remeshed while it goes on.
    for (int frame = 0; frame < 10; ++frame) {
        {
            auto lag = m->lag_remesh();
            // 20 edits per frame, one cell higher each frame, all in chunk (0, 0) above the flat
            // ground.
            for (int i = 0; i < 20; ++i) ASSERT_TRUE(m->apply_remote_edit(3 + i % 10, 61 + frame, 3 + i / 10, STONE));
        }
        // The chunk received edits this frame, so it keeps lagging and its old entity stays.
        m->settle_lagging(FRAME, MAX_LAG);
        EXPECT_EQ(m->lagging_count(), 1u) << frame;
        EXPECT_EQ(m->chunk(0, 0)->entity, old_entity) << frame;
    }
    m->settle_lagging(FRAME, MAX_LAG);  // a frame without edits for it
    EXPECT_EQ(m->lagging_count(), 0u);
    EXPECT_EQ(m->stats().remeshes, before + 1);
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));

    // A stream that never pauses is still shown every MAX_LAG seconds.
    int remeshed_at = -1;
    // Every frame edits (0, 0) again, so the chunk is remeshed only once its lag reaches MAX_LAG.
    for (int frame = 0; frame < 40 && remeshed_at < 0; ++frame) {
        {
            auto lag = m->lag_remesh();
            ASSERT_TRUE(m->apply_remote_edit(5, 80 + frame % 20, 5, frame % 2 ? GLASS : STONE));
        }
        m->settle_lagging(FRAME, MAX_LAG);
        if (m->lagging_count() == 0) remeshed_at = frame;
    }
    // Each call adds FRAME, so 1.0 / 0.05 = 20 calls: the remesh lands at frame 19. The + 0.5
    // rounds the float quotient to 20.
    EXPECT_EQ(remeshed_at + 1, static_cast<int>(MAX_LAG / FRAME + 0.5));
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));

    // A local edit shows a lagging chunk at once; an unloaded one lags no more.
    {
        auto lag = m->lag_remesh();
        ASSERT_TRUE(m->apply_remote_edit(6, 90, 6, STONE));    // chunk (0, 0)
        ASSERT_TRUE(m->apply_remote_edit(-10, 90, 6, STONE));  // chunk (-1, 0)
    }
    EXPECT_EQ(m->lagging_count(), 2u);
    // A local edit remeshes (0, 0) at once and clears its lag; only (-1, 0) still lags.
    ASSERT_TRUE(m->set_block(7, 90, 7, GLASS));
    EXPECT_EQ(m->lagging_count(), 1u);
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));
    // Unloading drops lagging chunks, so nothing is left to remesh.
    m->update(20 * 16 + 8.0, 8.0, 0, 0, 0);  // everything unloads
    EXPECT_EQ(m->lagging_count(), 0u);
    m->flush_lagging();
}

// A burst of writes through the block-world interface (a blast, a portal's platform) remeshes
// each touched chunk once, when the outermost burst ends.
TEST_F(ChunkManagerTest, ABurstOfWritesRemeshesEachTouchedChunkOnce) {
    auto m = make();
    ASSERT_TRUE(settle(*m, 8.0, 8.0));
    BlockWorld& world = *m;
    const std::size_t before = m->stats().remeshes;
    {
        auto outer = world.burst();
        // Bursts nest: remeshing waits for the outer one.
        auto inner = world.burst();
        for (int x = -3; x <= 3; ++x)
            for (int y = 60; y < 64; ++y) ASSERT_TRUE(world.set_block(x, y, 5, AIR));  // chunks (-1, 0) and (0, 0)
        EXPECT_EQ(m->stats().remeshes, before);
    }
    EXPECT_EQ(m->stats().remeshes, before + 2);
    EXPECT_EQ(shown_mesh(*m, -1, 0), fresh_mesh(*m, -1, 0));
    EXPECT_EQ(shown_mesh(*m, 0, 0), fresh_mesh(*m, 0, 0));
}

// A headless backend that notes, for every chunk mesh of opaque cubes it draws, its position and
// highest vertex.
// ---- what the eye can see -----------------------------------------------------------------

// The flat ground with a sealed cave at y 20..25 under every chunk.
void flat_over_a_cave(Chunk& c) {
    flat(c);
    // The cave spans local 2..13 on x and z, so solid walls seal it inside the chunk.
    for (int x = 2; x < 14; ++x)
        for (int z = 2; z < 14; ++z)
            for (int y = 20; y < 26; ++y) c.set(x, y, z, AIR);
}

TEST_F(ChunkManagerTest, ASealedCaveIsLeftOutOfTheDrawUntilAShaftOpensIt) {
    auto m = make(std::make_shared<FakeGen>(flat_over_a_cave));
    ASSERT_TRUE(settle(*m, 8.5, 8.5));
    platform::Camera& cam = app->camera();
    cam.position = {8.5f, 62.6f, 8.5f};  // section 3, on the grass
    cam.rotation = {89.0f, 0.0f, 0.0f};
    // Pitch 89 is flipped if it points up, so the camera looks straight down.
    if (cam.forward().y > 0.0f) cam.rotation.x = -89.0f;  // looking straight down
    const Chunk* c = m->chunk(0, 0);
    ASSERT_TRUE(c && c->entity);
    // Each bit of filled_parts and shown_parts is a 16-high section of the chunk. The cave at y
    // 20..25 lies in section 1, the grass in section 3.
    ASSERT_NE(c->entity->model()->filled_parts() & 0b10u, 0u);  // the cave's walls are in section 1
    // Returns the shown sections of chunk (0, 0)'s entity, or 0 if the entity is not in the draw
    // list.
    auto shown = [&] {
        std::vector<platform::DrawItem> items;
        app->scene().draw_list_3d(items, 16.0f / 9.0f);
        for (const auto& d : items)
            if (d.entity == m->chunk(0, 0)->entity.get()) return d.entity->shown_parts();
        return 0u;
    };
    EXPECT_EQ(shown() & 0b1000u, 0b1000u);  // the ground
    EXPECT_EQ(shown() & 0b10u, 0u);         // the cave under it
    // From inside the ground every section shows.
    cam.inside_closed = true;
    EXPECT_EQ(shown() & 0b10u, 0b10u);
    cam.inside_closed = false;

    // A shaft from y 26 to the grass at (8, 8) joins the cave to the open air above.
    for (int y = 26; y <= 60; ++y) m->set_block(8, y, 8, AIR, false);
    ASSERT_TRUE(settle(*m, 8.5, 8.5));
    EXPECT_EQ(shown() & 0b10u, 0b10u);  // down the shaft
}

class ProbeBackend : public platform::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    // Records, per chunk key, the highest vertex y of each opaque entity in this frame's draw
    // list, then draws as usual.
    void draw(const platform::Scene& scene, const glm::vec3& background) override {
        tops.clear();
        for (const platform::DrawItem& d : scene.draw_list_3d(16.0f / 9.0f)) {
            if (d.entity->draw_bin() != platform::DrawBin::opaque) continue;
            const auto& p = d.entity->model()->data().positions;
            float top = -1.0f;
            for (std::size_t i = 1; i < p.size(); i += 3) top = std::max(top, p[i]);
            const glm::vec3 at = d.entity->position();
            // The entity position divided by 16 gives the chunk key; the test reads only (0, 0)
            // and (1, 0).
            tops[{static_cast<int>(at.x) / 16, static_cast<int>(at.z) / 16}] = top;
        }
        HeadlessBackend::draw(scene, background);
    }
    std::map<std::pair<int, int>, float> tops;
};

// An entity that builds a pillar in its per-frame hook, after the frame hook has run.
struct Builder : platform::Entity {
    ChunkManager* m = nullptr;
    int y = 0;
    void update(double) override {
        // x 20 is local 4 of chunk (1, 0). This edit runs outside the frame hook's batch.
        if (m && y) m->set_block(20, y, 4, STONE);  // chunk (1, 0)
    }
};

TEST(ChunkManagerFrameTest, EditsOfAFrameAreDrawnInThatFrame) {
    auto backend = std::make_unique<ProbeBackend>(0.05);
    ProbeBackend* probe = backend.get();
    platform::App app(std::move(backend));
    auto gen = std::make_shared<FakeGen>(flat);
    ChunkManager m(1, nullptr, factory(gen));
    auto builder = platform::spawn<Builder>();
    builder->m = &m;

    int frame_y = 0;
    app.set_frame_hook([&] {
        // The batch guard ends when the hook returns, so (0, 0)'s edits, made after update(), are
        // remeshed before entities update and the frame is drawn.
        auto batch = m.defer_remesh();
        m.update(8.0, 8.0);
        if (frame_y)
            for (int x = 0; x < 16; ++x) m.set_block(x, frame_y, 4, STONE);  // chunk (0, 0)
    });
    const auto deadline = Clock::now() + 30s;
    // Steps frames until the square is settled, with the hook driving update().
    while (!(m.requested_gen().empty() && m.mesh_requests_pending() == 0 && square_loaded(m, 8.0, 8.0)) &&
           Clock::now() < deadline) {
        app.step();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(square_loaded(m, 8.0, 8.0));

    for (int y = 70; y < 75; ++y) {
        frame_y = y;
        builder->y = y + 10;
        app.step();
        // Both edits of this frame appear in the same frame's draw: the hook's row tops (0, 0) at
        // y + 1, and Builder's block tops (1, 0) at y + 11, with nothing left marked.
        EXPECT_EQ(probe->tops[std::make_pair(0, 0)], y + 1.0f);
        EXPECT_EQ(probe->tops[std::make_pair(1, 0)], y + 11.0f);
        EXPECT_EQ(m.marked_count(), 0u);
    }
}

}  // namespace
}  // namespace tv
