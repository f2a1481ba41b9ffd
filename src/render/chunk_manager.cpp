#include "render/chunk_manager.hpp"

#include "blocks/block_registry.hpp"
#include "platform/entity.hpp"
#include "platform/mesh.hpp"
#include "render/shaders.hpp"
#include "world/nether.hpp"
#include "world/overworld.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace tv {

namespace {

// An unbounded first-in-first-out queue shared by two threads.
template <class T>
class SharedQueue {
public:
    void push(T item) {
        std::lock_guard lock(m_);
        items_.push_back(std::move(item));
    }
    std::optional<T> try_pop() {
        std::lock_guard lock(m_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    bool empty() const {
        std::lock_guard lock(m_);
        return items_.empty();
    }
    std::size_t size() const {
        std::lock_guard lock(m_);
        return items_.size();
    }
    void clear() {
        std::deque<T> gone;
        {
            std::lock_guard lock(m_);
            gone.swap(items_);
        }
    }

private:
    mutable std::mutex m_;
    std::deque<T> items_;
};

struct GenResult {
    ChunkKey key;
    std::optional<Chunk> chunk;  // empty when generation failed
    std::string error;
};

// The arrays a mesh request carries. They travel back with the result and are used again, so a
// request costs copies into warm memory and no allocation.
struct MeshArrays {
    BlockArray blocks;
    std::array<BlockArray, 4> neighbours;  // west, east, north, south
};

struct MeshJob {
    ChunkKey key;
    std::uint64_t token = 0;
    MeshArrays arrays;
    BiomeArray biome{};
};

struct MeshResult {
    ChunkKey key;
    std::uint64_t token = 0;
    mesher::DrawMeshes meshes;
    bool failed = false;
    std::string error;
    MeshArrays arrays;  // handed back for reuse
};

// Edge neighbours in the order west, east, north, south.
constexpr std::array<std::array<int, 2>, 4> EDGE = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

ChunkKey neighbour(const ChunkKey& k, int side) { return {k.cx + EDGE[side][0], k.cz + EDGE[side][1]}; }

// Copies the layer of neighbour `src` that faces the chunk on `side` into `dst`, the only part of a
// neighbour the mesher reads; the rest of `dst` is left as it was.
void copy_facing_layer(BlockArray& dst, const BlockArray& src, int side) {
    constexpr std::size_t LAYER = static_cast<std::size_t>(WORLD_HEIGHT) * CHUNK_SIZE;
    if (side < 2) {  // west: its x 15 layer; east: its x 0 layer (each one run of memory)
        const std::size_t at = block_index(side == 0 ? CHUNK_SIZE - 1 : 0, 0, 0);
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(at), LAYER, dst.begin() + static_cast<std::ptrdiff_t>(at));
        return;
    }
    const int z = side == 2 ? CHUNK_SIZE - 1 : 0;  // north: its z 15 layer; south: its z 0 layer
    for (int x = 0; x < CHUNK_SIZE; ++x)
        for (int y = 0; y < WORLD_HEIGHT; ++y) dst[block_index(x, y, z)] = src[block_index(x, y, z)];
}

// The offsets of the square around the player chunk, nearest first, then by x, then by z.
constexpr int SIDE = 2 * RENDER_DISTANCE + 1;
using Offsets = std::array<std::array<int, 2>, SIDE * SIDE>;

Offsets make_offsets() {
    Offsets o{};
    int n = 0;
    for (int dx = -RENDER_DISTANCE; dx <= RENDER_DISTANCE; ++dx)
        for (int dz = -RENDER_DISTANCE; dz <= RENDER_DISTANCE; ++dz) o[n++] = {dx, dz};
    std::sort(o.begin(), o.end(), [](const auto& a, const auto& b) {
        const int da = a[0] * a[0] + a[1] * a[1], db = b[0] * b[0] + b[1] * b[1];
        if (da != db) return da < db;
        return a < b;
    });
    return o;
}

const Offsets& needed_offsets() {
    static const Offsets offsets = make_offsets();
    return offsets;
}

// A generated chunk must have a whole block array; its coordinates are those it was asked for.
Chunk checked(Chunk&& c, const ChunkKey& key) {
    if (c.blocks.size() != static_cast<std::size_t>(CHUNK_VOLUME))
        throw std::runtime_error("generator returned a block array of " + std::to_string(c.blocks.size()) + " cells");
    c.cx = key.cx;
    c.cz = key.cz;
    c.entity.reset();
    c.entity_t.reset();
    return std::move(c);
}

bool spawn_surface(int id) { return id == GRASS || id == SAND || id == SNOW_LAYER; }

}  // namespace

// Everything the worker thread touches. The thread holds its own reference, so a worker left
// running after stop() keeps all of it alive until it ends.
struct ChunkManager::Worker {
    explicit Worker(std::shared_ptr<const ChunkGenerator> g) : gen(std::move(g)) {}

    std::shared_ptr<const ChunkGenerator> gen;
    mesher::Workspace workspace;
    SharedQueue<ChunkKey> gen_requests;
    SharedQueue<GenResult> gen_results;
    SharedQueue<MeshJob> mesh_requests;
    SharedQueue<MeshResult> mesh_results;
    std::atomic<bool> running{true};

    // Arrays of finished mesh requests, ready for new ones (main thread only).
    std::vector<MeshArrays> spare;

    std::mutex m;
    std::condition_variable wake;      // stop
    std::condition_variable finished;  // the loop has ended
    bool done = false;

    // Wakes the worker from its nap at once (on stop). Streaming does not: waking a thread can
    // hand it the main thread's processor for milliseconds, while the nap is only 2 ms.
    void poke() {
        { std::lock_guard lock(m); }
        wake.notify_one();
    }

    void run() {
        while (running.load()) {
            bool worked = false;
            if (auto key = gen_requests.try_pop()) {
                worked = true;
                GenResult r{*key, std::nullopt, {}};
                try {
                    r.chunk = checked(gen->generate(key->cx, key->cz), *key);
                } catch (const std::exception& e) {
                    r.error = e.what();
                } catch (...) {
                    r.error = "unknown error";
                }
                gen_results.push(std::move(r));
            }
            if (auto job = mesh_requests.try_pop()) {
                worked = true;
                MeshResult r{job->key, job->token, {}, false, {}, {}};
                try {
                    mesher::Neighbors nb;
                    for (int s = 0; s < 4; ++s) nb[s] = job->arrays.neighbours[s];
                    r.meshes = mesher::build_for_drawing(workspace, job->arrays.blocks, nb, &job->biome);
                } catch (const std::exception& e) {
                    r.failed = true;
                    r.error = e.what();
                } catch (...) {
                    r.failed = true;
                    r.error = "unknown error";
                }
                r.arrays = std::move(job->arrays);
                mesh_results.push(std::move(r));
            }
            if (!worked) {
                std::unique_lock lock(m);
                wake.wait_for(lock, std::chrono::milliseconds(2), [&] {
                    return !running.load() || !gen_requests.empty() || !mesh_requests.empty();
                });
            }
        }
        std::lock_guard lock(m);
        done = true;
        finished.notify_all();
    }
};

std::shared_ptr<const ChunkGenerator> make_world_gen(std::int64_t seed) { return std::make_shared<WorldGen>(seed); }
std::shared_ptr<const ChunkGenerator> make_nether_gen(std::int64_t seed) { return std::make_shared<NetherGen>(seed); }

bool storable_block_id(int id) { return id == AIR || blocks::get(id) != nullptr; }

ChunkManager::ChunkManager(std::int64_t seed_, std::shared_ptr<const platform::Texture> texture,
                           const GeneratorFactory& worldgen_cls, std::shared_ptr<EditCells> cells)
    : seed(seed_), texture_(std::move(texture)), cells_(cells ? std::move(cells) : std::make_shared<EditCells>()),
      workspace_(std::make_unique<mesher::Workspace>()) {
    gen_ = worldgen_cls ? worldgen_cls(seed) : nullptr;
    if (!gen_) throw std::invalid_argument("ChunkManager: no terrain generator");
    worker_ = std::make_shared<Worker>(gen_);
    thread_ = std::thread([w = worker_] { w->run(); });
    scene_ = platform::Scene::current();
    if (scene_) scene_->add_culler(this);
}

ChunkManager::~ChunkManager() {
    if (scene_ && platform::Scene::current() == scene_) scene_->remove_culler(this);
    stop();
    destroy_meshes();
}

// ---- blocks ---------------------------------------------------------------------------------

const Chunk* ChunkManager::chunk(int cx, int cz) const {
    auto it = chunks_.find({cx, cz});
    return it == chunks_.end() ? nullptr : &it->second;
}

int ChunkManager::get_block(int x, int y, int z) const {
    if (y < 0 || y >= WORLD_HEIGHT) return AIR;
    const ChunkKey k = chunk_key_of(x, z);
    auto it = chunks_.find(k);
    if (it == chunks_.end()) return AIR;
    return it->second.get(x - k.cx * CHUNK_SIZE, y, z - k.cz * CHUNK_SIZE);
}

bool ChunkManager::is_loaded(double x, double z) const { return loaded(chunk_key_of(cell_of(x), cell_of(z))); }

bool ChunkManager::set_block(int x, int y, int z, int id, bool notify) { return write_block(x, y, z, id, notify, false); }

bool ChunkManager::write_block(int x, int y, int z, int id, bool notify, bool past_cap) {
    if (y < 0 || y >= WORLD_HEIGHT || !storable_block_id(id)) return false;
    const ChunkKey k = chunk_key_of(x, z);
    auto it = chunks_.find(k);
    if (it == chunks_.end()) return false;
    const int lx = x - k.cx * CHUNK_SIZE, lz = z - k.cz * CHUNK_SIZE;
    if (!may_log(x, y, z, past_cap)) return false;
    it->second.set(lx, y, lz, static_cast<std::uint8_t>(id));
    log_edit(x, y, z, id);
    if (on_block_change) on_block_change(x, y, z, id);
    if (notify && on_set_block) on_set_block(x, y, z, id);

    mark(k);
    if (lx == 0) mark(neighbour(k, 0));
    else if (lx == CHUNK_SIZE - 1) mark(neighbour(k, 1));
    if (lz == 0) mark(neighbour(k, 2));
    else if (lz == CHUNK_SIZE - 1) mark(neighbour(k, 3));
    if (batch_depth_ == 0) flush_remesh();
    return true;
}

bool ChunkManager::apply_remote_edit(int x, int y, int z, int id) { return apply_edit(x, y, z, id, false); }

bool ChunkManager::apply_saved_edit(int x, int y, int z, int id) { return apply_edit(x, y, z, id, true); }

bool ChunkManager::apply_edit(int x, int y, int z, int id, bool past_cap) {
    if (y < 0 || y >= WORLD_HEIGHT || !storable_block_id(id)) return false;
    const ChunkKey k = chunk_key_of(x, z);
    if (loaded(k)) return write_block(x, y, z, id, false, past_cap);
    const int lx = x - k.cx * CHUNK_SIZE, lz = z - k.cz * CHUNK_SIZE;
    // Checked before anything is logged: a refused edit leaves no trace. The chunk writes its
    // logged cells into itself when it is generated.
    if (!may_log(x, y, z, past_cap)) return false;
    log_edit(x, y, z, id);
    // A loaded neighbour meshed against this chunk's old border must be meshed again once the
    // chunk returns; a mesh of it still under way saw the old border too.
    const int side_x = lx == 0 ? 0 : lx == CHUNK_SIZE - 1 ? 1 : -1;
    const int side_z = lz == 0 ? 2 : lz == CHUNK_SIZE - 1 ? 3 : -1;
    for (int side : {side_x, side_z}) {
        if (side < 0) continue;
        const ChunkKey n = neighbour(k, side);
        auto st = state_.find(n);
        if (st == state_.end()) continue;
        st->second.complete = false;
        requested_mesh_.erase(n);
    }
    return true;
}

bool ChunkManager::may_log(int x, int y, int z, bool past_cap) {
    if (past_cap || !cells_->full() || log_.contains(x, y, z)) return true;
    ++cells_->refused_;
    return false;
}

void ChunkManager::log_edit(int x, int y, int z, int id) {
    if (log_.set(x, y, z, id)) ++cells_->used_;
}

// ---- chunks in and out ----------------------------------------------------------------------

std::unordered_map<ChunkKey, ChunkManager::LocalEdits, ChunkKeyHash> ChunkManager::pending_edits() const {
    std::unordered_map<ChunkKey, LocalEdits, ChunkKeyHash> out;
    log_.for_each_chunk([&](int cx, int cz) {
        if (loaded({cx, cz})) return;
        LocalEdits& edits = out[{cx, cz}];
        log_.for_chunk(cx, cz, [&](const save::BlockEdit& e) {
            edits.push_back({e.x - cx * CHUNK_SIZE, e.y, e.z - cz * CHUNK_SIZE, e.id});
        });
    });
    return out;
}

Chunk& ChunkManager::store(Chunk&& c) {
    const ChunkKey k{c.cx, c.cz};
    // Every cell edited in it, with the id written last, as it was when the chunk left (or as
    // edits made while it was away left it).
    log_.for_chunk(k.cx, k.cz, [&](const save::BlockEdit& e) {
        c.set(e.x - k.cx * CHUNK_SIZE, e.y, e.z - k.cz * CHUNK_SIZE, static_cast<std::uint8_t>(e.id));
    });
    state_[k] = ChunkState{};
    return chunks_.insert_or_assign(k, std::move(c)).first->second;
}

void ChunkManager::unload(const ChunkKey& k) {
    auto it = chunks_.find(k);
    if (it == chunks_.end()) return;
    if (it->second.entity) it->second.entity->destroy();
    if (it->second.entity_t) it->second.entity_t->destroy();
    chunks_.erase(it);
    if (auto st = state_.find(k); st != state_.end() && st->second.lagging) std::erase(lagging_, k);
    state_.erase(k);
    requested_mesh_.erase(k);
}

const Chunk& ChunkManager::preload(int cx, int cz) {
    const ChunkKey k{cx, cz};
    auto it = chunks_.find(k);
    if (it != chunks_.end()) return it->second;
    return store(checked(gen_->generate(cx, cz), k));
}

SpawnColumn ChunkManager::find_spawn() {
    constexpr int RINGS = 11;
    for (int r = 0; r <= RINGS; ++r)
        for (int cx = -r; cx <= r; ++cx)
            for (int cz = -r; cz <= r; ++cz) {
                if (std::max(std::abs(cx), std::abs(cz)) != r) continue;
                const Chunk& c = preload(cx, cz);
                int top = WORLD_HEIGHT - 1;
                while (top >= 0 && c.get(8, top, 8) == AIR) --top;
                if (top < 0) continue;
                if (top >= SEA_LEVEL && spawn_surface(c.get(8, top, 8)))
                    return {16.0 * cx + 8.5, 16.0 * cz + 8.5, static_cast<double>(top + 1)};
            }
    return {0.5, 0.5, static_cast<double>(SEA_LEVEL + 2)};
}

// ---- streaming ------------------------------------------------------------------------------

bool ChunkManager::neighbours_loaded(const ChunkKey& k) const {
    for (int s = 0; s < 4; ++s)
        if (!loaded(neighbour(k, s))) return false;
    return true;
}

bool ChunkManager::is_meshed(int cx, int cz) const {
    auto it = state_.find({cx, cz});
    return it != state_.end() && it->second.meshed;
}

bool ChunkManager::meshed_with_neighbours(int cx, int cz) const {
    auto it = state_.find({cx, cz});
    return it != state_.end() && it->second.meshed && it->second.complete;
}

void ChunkManager::report_failure(const ChunkKey& key, const char* what, const std::string& message) {
    ++stats_.failed_jobs;
    if (reported_failures_.insert(key).second)
        std::cerr << "chunk (" << key.cx << ", " << key.cz << "): " << what << " failed: " << message << "\n";
}

void ChunkManager::update(double player_x, double player_z, int gen_budget, int mesh_budget, int build_budget) {
    if (stopped_) return;
    Worker& w = *worker_;
    const ChunkKey player = chunk_key_of(cell_of(player_x), cell_of(player_z));

    // Generated chunks: a chunk preloaded meanwhile stays; a failed job frees its key for a retry.
    while (auto r = w.gen_results.try_pop()) {
        requested_gen_.erase(r->key);
        if (!r->chunk) {
            report_failure(r->key, "generation", r->error);
            continue;
        }
        if (loaded(r->key)) continue;
        store(std::move(*r->chunk));
    }

    const Offsets& offsets = needed_offsets();

    // Generation requests, nearest first.
    int made = 0;
    for (const auto& [dx, dz] : offsets) {
        if (made >= gen_budget) break;
        const ChunkKey k{player.cx + dx, player.cz + dz};
        if (loaded(k) || requested_gen_.count(k)) continue;
        w.gen_requests.push(k);
        requested_gen_.insert(k);
        ++made;
        ++stats_.gen_requests;
    }

    // Mesh requests: chunks with all four edge neighbours loaded whose current blocks have no
    // mesh yet, or whose mesh was made while a neighbour was missing.
    made = 0;
    for (const auto& [dx, dz] : offsets) {
        if (made >= mesh_budget) break;
        const ChunkKey k{player.cx + dx, player.cz + dz};
        auto st = state_.find(k);
        if (st == state_.end() || st->second.dirty || (st->second.meshed && st->second.complete)) continue;
        if (requested_mesh_.count(k) || !neighbours_loaded(k)) continue;
        const Chunk& c = chunks_.at(k);
        MeshJob job;
        job.key = k;
        job.token = next_token_++;
        if (!w.spare.empty()) {
            job.arrays = std::move(w.spare.back());
            w.spare.pop_back();
        }
        job.arrays.blocks.assign(c.blocks.begin(), c.blocks.end());
        for (int s = 0; s < 4; ++s) {
            BlockArray& nb = job.arrays.neighbours[s];
            if (nb.size() != c.blocks.size()) nb.assign(c.blocks.size(), AIR);
            copy_facing_layer(nb, chunks_.at(neighbour(k, s)).blocks, s);
        }
        job.biome = c.biome;
        requested_mesh_[k] = job.token;
        w.mesh_requests.push(std::move(job));
        ++made;
        ++stats_.mesh_requests;
    }

    // Finished meshes into entities. Results no longer wanted (superseded by a remesh after an
    // edit, or for a chunk unloaded since) are dropped without counting against the budget.
    int built = 0;
    while (built < build_budget) {
        auto r = w.mesh_results.try_pop();
        if (!r) break;
        if (w.spare.size() < static_cast<std::size_t>(MESH_BUDGET)) w.spare.push_back(std::move(r->arrays));
        auto want = requested_mesh_.find(r->key);
        if (want == requested_mesh_.end() || want->second != r->token) {
            ++stats_.stale_dropped;
            continue;
        }
        requested_mesh_.erase(want);
        if (r->failed) {
            report_failure(r->key, "meshing", r->error);
            continue;
        }
        auto it = chunks_.find(r->key);
        if (it == chunks_.end()) continue;
        replace_meshes(it->second, std::move(r->meshes));
        ChunkState& st = state_[r->key];
        st.meshed = true;
        st.complete = true;  // streamed requests are made only with all four neighbours loaded
        ++stats_.meshes_built;
        ++built;
    }

    // Drop chunks that fell far behind.
    std::vector<ChunkKey> far;
    for (const auto& [k, c] : chunks_)
        if (std::abs(k.cx - player.cx) > KEEP_DISTANCE || std::abs(k.cz - player.cz) > KEEP_DISTANCE) far.push_back(k);
    for (const ChunkKey& k : far) unload(k);

    flush_remesh();
}

void ChunkManager::set_visible(bool visible) {
    visible_ = visible;
    for (auto& [k, c] : chunks_) {
        if (c.entity) c.entity->set_enabled(visible);
        if (c.entity_t) c.entity_t->set_enabled(visible);
    }
}

void ChunkManager::cull(const platform::Camera& camera, const platform::Frustum& view) {
    if (!visible_ || chunks_.empty()) return;
    const glm::vec3 eye = camera.position;
    const bool open_eye = !camera.inside_closed && eye.y >= 0.0f && eye.y < static_cast<float>(WORLD_HEIGHT);
    if (open_eye) {
        int cx0 = chunks_.begin()->first.cx, cx1 = cx0, cz0 = chunks_.begin()->first.cz, cz1 = cz0;
        for (const auto& [k, c] : chunks_) {
            cx0 = std::min(cx0, k.cx);
            cx1 = std::max(cx1, k.cx);
            cz0 = std::min(cz0, k.cz);
            cz1 = std::max(cz1, k.cz);
        }
        sight_.look(eye, view, cx0, cz0, cx1, cz1, [this](int cx, int cz) -> const mesher::SectionLinks* {
            auto it = state_.find({cx, cz});
            return it != state_.end() && it->second.meshed && chunks_.count({cx, cz}) != 0 ? &it->second.links : nullptr;
        });
    }
    for (auto& [k, c] : chunks_) {
        const std::uint32_t shown = open_eye ? sight_.seen(k.cx, k.cz) : ~0u;
        if (c.entity) c.entity->set_shown_parts(shown);
        if (c.entity_t) c.entity_t->set_shown_parts(shown);
    }
}

void ChunkManager::stop() {
    if (stopped_) return;
    stopped_ = true;
    Worker& w = *worker_;
    w.running.store(false);
    w.poke();
    bool ended;
    {
        std::unique_lock lock(w.m);
        ended = w.finished.wait_for(lock, std::chrono::duration<double>(STOP_WAIT_SECONDS), [&] { return w.done; });
    }
    if (thread_.joinable()) {
        if (ended) thread_.join();
        else thread_.detach();
    }
    w.gen_requests.clear();
    w.gen_results.clear();
    w.mesh_requests.clear();
    w.mesh_results.clear();
}

void ChunkManager::destroy_meshes() {
    for (auto& [k, c] : chunks_) {
        if (c.entity) c.entity->destroy();
        if (c.entity_t) c.entity_t->destroy();
        c.entity.reset();
        c.entity_t.reset();
        auto st = state_.find(k);
        if (st != state_.end()) st->second.meshed = st->second.complete = false;
    }
}

std::array<std::size_t, 4> ChunkManager::queue_sizes() const {
    const Worker& w = *worker_;
    return {w.gen_requests.size(), w.gen_results.size(), w.mesh_requests.size(), w.mesh_results.size()};
}

// ---- meshes ---------------------------------------------------------------------------------

void ChunkManager::mark(const ChunkKey& k) {
    auto st = state_.find(k);
    if (st == state_.end() || st->second.dirty) return;
    if (lag_depth_ > 0) {
        ChunkState& s = st->second;
        if (!s.lagging) {
            lagging_.push_back(k);
            s.lag_age = 0.0;
        }
        s.lagging = true;
        s.lag_touched = true;
        return;
    }
    st->second.dirty = true;
    dirty_.push_back(k);
}

void ChunkManager::settle_lagging(double dt, double max_lag) {
    if (stopped_) return;
    std::vector<ChunkKey> due;
    for (const ChunkKey& k : lagging_) {
        ChunkState& st = state_.at(k);
        st.lag_age += std::max(0.0, dt);
        if (!st.lag_touched || st.lag_age >= max_lag) due.push_back(k);
        st.lag_touched = false;
    }
    for (const ChunkKey& k : due) remesh_now(k);  // each takes its key off the lagging list
}

void ChunkManager::flush_lagging() {
    if (stopped_) return;
    while (!lagging_.empty()) {
        const ChunkKey k = lagging_.back();
        lagging_.pop_back();
        auto st = state_.find(k);
        if (st == state_.end()) continue;
        st->second.lagging = false;
        remesh_now(k);
    }
}

void ChunkManager::flush_remesh() {
    while (!dirty_.empty()) {
        std::vector<ChunkKey> now;
        now.swap(dirty_);
        for (const ChunkKey& k : now) {
            auto st = state_.find(k);
            if (st == state_.end() || !st->second.dirty) continue;
            st->second.dirty = false;
            remesh_now(k);
        }
    }
}

void ChunkManager::remesh_now(const ChunkKey& k) {
    auto it = chunks_.find(k);
    if (it == chunks_.end()) return;
    Chunk& c = it->second;
    mesher::Neighbors nb;
    bool complete = true;
    for (int s = 0; s < 4; ++s) {
        auto n = chunks_.find(neighbour(k, s));
        if (n != chunks_.end()) nb[s] = n->second.blocks;
        else complete = false;
    }
    replace_meshes(c, mesher::build_for_drawing(*workspace_, c.blocks, nb, &c.biome));
    requested_mesh_.erase(k);
    ChunkState& st = state_[k];
    st.meshed = true;
    st.complete = complete;
    if (st.lagging) std::erase(lagging_, k);
    st.lagging = false;
    ++stats_.remeshes;
}

void ChunkManager::replace_meshes(Chunk& c, mesher::DrawMeshes&& meshes) {
    state_[{c.cx, c.cz}].links = meshes.links;
    if (c.entity) c.entity->destroy();
    if (c.entity_t) c.entity_t->destroy();
    c.entity = meshes.solid ? make_entity(c, std::move(*meshes.solid), true) : nullptr;
    c.entity_t = meshes.cutout ? make_entity(c, std::move(*meshes.cutout), false) : nullptr;
}

// A chunk mesh entity. The solid faces are drawn from the front only and without the alpha cut,
// the rest from both sides with it; both go into the sorted draw bins, so the terrain is drawn
// nearest first after the few other objects. The renderer keeps the only copy of the vertices.
std::shared_ptr<platform::Entity> ChunkManager::make_entity(const Chunk& c, platform::MeshData&& data, bool solid) const {
    auto e = platform::spawn<platform::Entity>();
    e->set_model(platform::Mesh::make(std::move(data), platform::Primitive::Triangles, platform::Mesh::Keep::until_uploaded));
    e->set_texture(texture_);
    e->set_shader(solid ? chunk_solid_shader() : chunk_light_shader());
    e->set_color(platform::WHITE);
    e->set_two_sided(!solid);
    e->set_draw_bin(solid ? platform::DrawBin::opaque : platform::DrawBin::cutout);
    e->set_position({static_cast<float>(c.cx) * CHUNK_SIZE, 0.0f, static_cast<float>(c.cz) * CHUNK_SIZE});
    e->set_enabled(visible_);
    return e;
}

}  // namespace tv
