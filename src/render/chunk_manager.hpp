#pragma once
// The block store and streamer of one world (the overworld, the nether, the title backdrop).
//
// A ChunkManager keeps the loaded chunks, generates missing ones and meshes loaded ones on one
// background worker thread, turns finished meshes into scene entities on the main thread within
// per-frame budgets, and drops chunks that fall far behind the player. Every block read and write
// of the game goes through it; every write is logged, so the world is always the generated
// terrain plus the edit log, and a chunk that streams back in looks as it did when it left.
//
// Threads: everything here runs on the main thread except the worker, which sees only its own
// shared state (four queues, the generator and its mesher workspace). Requests carry copies of
// the blocks they need, so the main thread keeps editing chunks while the worker meshes them.
//
// Remeshing after edits: set_block marks the edited chunk (and the edge neighbours its cell
// touches) and remeshes every marked chunk at once, before it returns. Inside a remesh batch
// (defer_remesh()) the marks pile up instead and each marked chunk is remeshed once when the
// outermost batch ends, so a large fill or a save full of edits costs one build per chunk and not
// one per edit. Batches are scoped, so nothing marked can outlive the code that made the edits:
// no frame is ever drawn with a mesh older than the blocks it shows. The one exception is edits
// made inside a lag scope (lag_remesh()): peers' edits come as a stream over many frames, and
// the chunks they touch are remeshed when the caller says so (settle_lagging() once a frame:
// each chunk once its stream has paused for a frame, or has gone on for a while), so a stream
// costs about one build per chunk instead of one every frame. A local edit of a lagging chunk
// remeshes it at once, as always.

#include "platform/scene.hpp"
#include "render/mesher.hpp"
#include "render/sight.hpp"
#include "world/block_world.hpp"
#include "world/cell_log.hpp"
#include "world/chunk.hpp"
#include "world/generator.hpp"
#include "world/save.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tv {

namespace platform {
class Texture;
}

struct ChunkKey {
    int cx = 0;
    int cz = 0;
    bool operator==(const ChunkKey&) const = default;
};

struct ChunkKeyHash {
    std::size_t operator()(const ChunkKey& k) const noexcept {
        std::uint64_t v = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.cx)) << 32) |
                          static_cast<std::uint32_t>(k.cz);
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdULL;
        v ^= v >> 33;
        return static_cast<std::size_t>(v);
    }
};

// The key of the chunk holding world cell (x, z).
constexpr ChunkKey chunk_key_of(int x, int z) { return {floor_div(x, CHUNK_SIZE), floor_div(z, CHUNK_SIZE)}; }

// A spawn column, in the order (x, z, y): the centre of the column and the height just above
// its top block.
struct SpawnColumn {
    double x = 0.0;
    double z = 0.0;
    double y = 0.0;
    bool operator==(const SpawnColumn&) const = default;
};

// Makes a dimension's terrain generator from the world seed.
using GeneratorFactory = std::function<std::shared_ptr<const ChunkGenerator>(std::int64_t seed)>;
std::shared_ptr<const ChunkGenerator> make_world_gen(std::int64_t seed);   // the overworld
std::shared_ptr<const ChunkGenerator> make_nether_gen(std::int64_t seed);  // the nether

// Whether `id` may be written into a chunk: air or a registered block.
bool storable_block_id(int id);

// The distinct cells the edit logs of one world hold, counted against their cap. The chunk
// managers of a running world's dimensions share one, so the cap holds for the world as a whole.
// Once it is reached, an edit of a cell that no log holds yet is refused (and counted here); a
// cell already edited can always be written again. Edits read from the world's own save are never
// refused, only counted: a save always comes back whole. Main thread only, like the managers.
class EditCells {
public:
    explicit EditCells(std::size_t cap = EDIT_LOG_CELLS) : cap_(cap) {}
    std::size_t cap() const { return cap_; }
    std::size_t used() const { return used_; }
    bool full() const { return used_ >= cap_; }
    // Edits of new cells refused since the world was made.
    std::size_t refused() const { return refused_; }

private:
    friend class ChunkManager;
    std::size_t cap_;
    std::size_t used_ = 0;
    std::size_t refused_ = 0;
};

class ChunkManager final : public BlockWorld, public platform::ViewCuller {
public:
    using EditCallback = std::function<void(int x, int y, int z, int id)>;
    using ChunkMap = std::unordered_map<ChunkKey, Chunk, ChunkKeyHash>;
    using KeySet = std::unordered_set<ChunkKey, ChunkKeyHash>;
    // Local form of an edit: x and z 0..15 within the chunk, y 0..127.
    using LocalEdits = std::vector<save::BlockEdit>;

    static constexpr int GEN_BUDGET = 12;
    static constexpr int MESH_BUDGET = 12;
    static constexpr int BUILD_BUDGET = 4;
    // Chunks further than this (Chebyshev distance in chunks) from the player are dropped.
    static constexpr int KEEP_DISTANCE = RENDER_DISTANCE + 2;
    // How long stop() waits for a busy worker.
    static constexpr double STOP_WAIT_SECONDS = 1.0;

    // Counters of what the manager has done, for the debug text and tests.
    struct Stats {
        std::size_t gen_requests = 0;     // generation requests queued
        std::size_t mesh_requests = 0;    // mesh requests queued
        std::size_t meshes_built = 0;     // worker meshes turned into entities
        std::size_t stale_dropped = 0;    // worker meshes dropped as out of date
        std::size_t remeshes = 0;         // chunks remeshed on the main thread after edits
        std::size_t failed_jobs = 0;      // worker jobs that threw
    };

    // Makes the generator and starts the worker. `texture` goes on every chunk mesh (may be null).
    // `cells` is the count of edited cells shared with the world's other dimensions, and its cap;
    // without one the manager counts its own, capped at EDIT_LOG_CELLS.
    ChunkManager(std::int64_t seed, std::shared_ptr<const platform::Texture> texture,
                 const GeneratorFactory& worldgen_cls = make_world_gen, std::shared_ptr<EditCells> cells = nullptr);
    // Stops the worker (see stop()) and destroys the mesh entities still held.
    ~ChunkManager() override;
    ChunkManager(const ChunkManager&) = delete;
    ChunkManager& operator=(const ChunkManager&) = delete;

    // --- blocks ---
    // Air below y 0, from y 128 up and in chunks that are not loaded.
    int get_block(int x, int y, int z) const override;
    bool is_loaded(double x, double z) const override;
    using BlockWorld::set_block;
    // Writes, logs, calls on_block_change and (when notify) on_set_block, remeshes the chunk and
    // the edge neighbours the cell touches, returns true. False, with nothing else done, for y
    // outside 0..127, an unloaded chunk, an id that is not air or a registered block, or a cell
    // not edited before while the world's edited cells are at their cap. Writing the id a cell
    // already holds is a full edit like any other.
    bool set_block(int x, int y, int z, int id, bool notify) override;
    // An edit from a peer: set_block without notify when the chunk is loaded, else queued for the
    // chunk and logged, without callbacks. Refused (false, no trace) like set_block: y outside
    // 0..127, an id that is not air or a registered block, a new cell past the cap.
    bool apply_remote_edit(int x, int y, int z, int id);
    // An edit read from the world's own save: as apply_remote_edit, but never refused for the
    // cap, so that everything a save holds comes back.
    bool apply_saved_edit(int x, int y, int z, int id);

    // --- streaming ---
    // The loaded chunk (cx, cz), generated here and now (with its queued edits written in) when
    // it is not loaded. Neither meshes it nor touches the request sets. Generator errors reach
    // the caller.
    const Chunk& preload(int cx, int cz);
    // A spawn column near the origin; loads the chunks it looks at.
    SpawnColumn find_spawn();
    // One streaming step around the world position (player_x, player_z); call once a frame.
    void update(double player_x, double player_z, int gen_budget = GEN_BUDGET, int mesh_budget = MESH_BUDGET,
                int build_budget = BUILD_BUDGET);
    // Shows or hides every mesh entity; a hidden manager makes its new entities disabled.
    void set_visible(bool visible);
    // Before each frame is drawn (the manager registers with the current app's scene): shows
    // only the sections of each chunk mesh that the eye may see (SectionSight). From inside an
    // opaque block, or from above or below the world, every section shows.
    void cull(const platform::Camera& camera, const platform::Frustum& view) override;
    bool visible() const { return visible_; }
    // Ends the worker: clears its run flag, waits at most STOP_WAIT_SECONDS for it and empties
    // the four queues. A worker still busy after that finishes its job on its own; it shares
    // ownership of everything it touches, so the manager may be destroyed meanwhile. After stop
    // only reading the chunks (and destroy_meshes) is meaningful.
    void stop();
    bool stopped() const { return stopped_; }
    // Destroys every chunk's mesh entities (the chunks stay).
    void destroy_meshes();

    // --- remesh batching ---
    class RemeshBatch {
    public:
        explicit RemeshBatch(ChunkManager& m) : m_(&m) { ++m_->batch_depth_; }
        RemeshBatch(RemeshBatch&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
        RemeshBatch(const RemeshBatch&) = delete;
        RemeshBatch& operator=(const RemeshBatch&) = delete;
        RemeshBatch& operator=(RemeshBatch&&) = delete;
        ~RemeshBatch() {
            if (m_ && --m_->batch_depth_ == 0) m_->flush_remesh();
        }

    private:
        ChunkManager* m_;
    };
    // Until the returned batch (and every enclosing one) ends, edits only mark their chunks;
    // the marked chunks are then remeshed once each. The manager must outlive the batch.
    [[nodiscard]] RemeshBatch defer_remesh() { return RemeshBatch(*this); }
    // Remeshes every marked chunk now (update() does this at its end as well).
    void flush_remesh();
    // Chunks marked for remeshing and not yet remeshed.
    std::size_t marked_count() const { return dirty_.size(); }

    // --- lagging remeshes ---
    class LagScope {
    public:
        explicit LagScope(ChunkManager& m) : m_(&m) { ++m_->lag_depth_; }
        LagScope(LagScope&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
        LagScope(const LagScope&) = delete;
        LagScope& operator=(const LagScope&) = delete;
        LagScope& operator=(LagScope&&) = delete;
        ~LagScope() {
            if (m_) --m_->lag_depth_;
        }

    private:
        ChunkManager* m_;
    };
    // Until the returned scope ends, edits leave their chunks lagging instead of marked: their
    // meshes trail their blocks until settle_lagging() or flush_lagging() remeshes them (or a
    // later edit outside such a scope).
    [[nodiscard]] LagScope lag_remesh() { return LagScope(*this); }
    // Once a frame, `dt` seconds after the last call: remeshes each lagging chunk that no edit
    // has touched since the last call, and each that has lagged `max_lag` seconds or more.
    void settle_lagging(double dt, double max_lag);
    // Remeshes every lagging chunk now.
    void flush_lagging();
    // Chunks whose mesh trails their blocks.
    std::size_t lagging_count() const { return lagging_.size(); }

    // --- state, read-only for others ---
    const std::int64_t seed;
    EditCallback on_block_change;  // every applied edit
    EditCallback on_set_block;     // every applied edit made with notify

    const ChunkMap& chunks() const { return chunks_; }
    const Chunk* chunk(int cx, int cz) const;
    // Every cell edited (applied or queued) since construction, once each with the id written
    // last, in the order the cells were first edited (world coordinates). Rewriting a cell does not
    // grow it, so a flood of edits holds no more memory than the cells it touches. A save takes
    // its pages (CellLog::pages()) and never copies it.
    const save::CellLog& edit_log() const { return log_; }
    // Makes room in the log for `cells` more cells, before a save's edits are laid in.
    void reserve_edits(std::size_t cells) { log_.reserve(log_.size() + cells); }
    // The count of edited cells this manager shares with the world's other dimensions.
    const std::shared_ptr<EditCells>& edit_cells() const { return cells_; }
    // Edits waiting for their chunk to be generated again, by chunk, in local form: the logged
    // cells of every chunk that is not loaded, in the order they were first edited. (Made from the
    // log when asked; a chunk writes its logged cells back into itself when it is generated.)
    std::unordered_map<ChunkKey, LocalEdits, ChunkKeyHash> pending_edits() const;
    const KeySet& requested_gen() const { return requested_gen_; }
    // Chunks whose mesh was asked of the worker and is still wanted.
    bool mesh_requested(int cx, int cz) const { return requested_mesh_.count({cx, cz}) != 0; }
    std::size_t mesh_requests_pending() const { return requested_mesh_.size(); }
    // Whether the chunk's current blocks have been meshed (with or without any geometry).
    bool is_meshed(int cx, int cz) const;
    // Whether its mesh was built with all four edge neighbours loaded.
    bool meshed_with_neighbours(int cx, int cz) const;
    const ChunkGenerator& generator() const { return *gen_; }
    const Stats& stats() const { return stats_; }
    // Requests and results waiting in the four queues: generation requests, generation results,
    // mesh requests, mesh results.
    std::array<std::size_t, 4> queue_sizes() const;

    struct Worker;  // the worker's shared state (defined in the source)

private:
    struct ChunkState {
        bool meshed = false;    // the current blocks have a mesh (possibly empty)
        bool complete = false;  // that mesh saw all four edge neighbours
        bool dirty = false;     // marked for remeshing
        bool lagging = false;   // edited inside a lag scope and not remeshed since
        bool lag_touched = false;  // edited so since the last settle_lagging()
        double lag_age = 0.0;      // seconds of settle_lagging() since it began to lag
        mesher::SectionLinks links = mesher::all_open();  // of the blocks last meshed
    };

    void begin_burst() override { ++batch_depth_; }
    void end_burst() override {
        if (--batch_depth_ == 0) flush_remesh();
    }

    Chunk& store(Chunk&& chunk);
    void unload(const ChunkKey& key);
    bool write_block(int x, int y, int z, int id, bool notify, bool past_cap);
    bool apply_edit(int x, int y, int z, int id, bool past_cap);
    // Whether an edit of the cell may be logged: a cell already logged always, a new one while
    // the cap allows (or `past_cap`); a refusal is counted.
    bool may_log(int x, int y, int z, bool past_cap);
    void log_edit(int x, int y, int z, int id);
    void mark(const ChunkKey& key);
    void remesh_now(const ChunkKey& key);
    void replace_meshes(Chunk& chunk, mesher::DrawMeshes&& meshes);
    std::shared_ptr<platform::Entity> make_entity(const Chunk& chunk, platform::MeshData&& data, bool solid) const;
    bool loaded(const ChunkKey& k) const { return chunks_.count(k) != 0; }
    bool neighbours_loaded(const ChunkKey& k) const;
    void report_failure(const ChunkKey& key, const char* what, const std::string& message);

    std::shared_ptr<const ChunkGenerator> gen_;
    std::shared_ptr<const platform::Texture> texture_;
    platform::Scene* scene_ = nullptr;  // the scene this manager culls for
    SectionSight sight_;
    ChunkMap chunks_;
    std::unordered_map<ChunkKey, ChunkState, ChunkKeyHash> state_;
    KeySet requested_gen_;
    std::unordered_map<ChunkKey, std::uint64_t, ChunkKeyHash> requested_mesh_;  // key -> request token
    std::uint64_t next_token_ = 1;
    save::CellLog log_;
    std::shared_ptr<EditCells> cells_;
    std::vector<ChunkKey> dirty_;
    int batch_depth_ = 0;
    std::vector<ChunkKey> lagging_;
    int lag_depth_ = 0;
    bool visible_ = true;
    bool stopped_ = false;
    Stats stats_;
    KeySet reported_failures_;
    std::unique_ptr<mesher::Workspace> workspace_;  // the main thread's, for remeshing after edits
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace tv
