// Frame timing, per-frame costs and memory of the real game under a window (run it under Xvfb):
// not part of the test suite. Built and run by bench/frame_timing.sh against a Release build, in
// a HOME that holds the committed world "Fixed Seed" (seed 1737), so every scene is the same each
// time. The harness uses only the game's long-standing interfaces, so the script can build it
// against an older tree as well and time both builds side by side.
//
// Each round loads that world, waits until the inner 7 x 7 chunks around the player are meshed,
// then times these scenes one after the other:
//   standing   the frozen player looks over the spawn (the saved view);
//   particles  the same view with the particle pool kept full of explosion puffs 3 blocks ahead;
//   turning    the same place, turning at 90 degrees a second;
//   mobs       the saved view with a crowd of 14 standing animals in front;
//   flying     an observer 7 blocks up flies along +x through new terrain, each frame as far as
//              flying speed takes it in 1/60 s (so every machine flies the same path per frame).
// Memory is read after "standing" (the world at the default distance). The debug text is shown
// all along, so its numbers change as they do in play.
//
// A frame is timed as one whole App::step(): events, the game's frame step, every entity's
// update, drawing and presenting; the backend is wrapped so that drawing (handing the frame to
// the driver) and presenting (the buffer swap, which waits for the rasteriser's threads) are
// timed apart. Per frame it also counts:
//   cpu     the CPU time of the whole process (every thread: the game, the chunk worker, the
//           rasteriser's threads), which a busy machine disturbs much less than wall time;
//   main    the CPU time of the main thread alone;
//   faults  minor page faults of the whole process;
//   allocs  calls to the global operator new on the main thread (the game's own allocations);
//   upload  bytes handed to glBufferData and glBufferSubData (mesh uploads and the per-frame
//           stream buffers);
//   built   chunk meshes made into entities (streamed or remeshed);
//   save    whether an autosave ran in the frame.
// Each frame slower than 16.7 ms is put down to its likeliest source, in this order: an autosave,
// a page-fault burst (256 or more), new chunk meshes or uploads over 256 KiB, then whichever of
// the driver's two parts (drawing, presenting) or the game's own step took longest.
//
// Memory, read after "standing": the game's heap (bytes live through operator new), the GPU
// buffers (bytes of every live GL buffer, from glBufferData), the whole malloc heap (every
// thread, the driver's too) and the resident set (VmRSS, RssAnon, RssFile). The game's own two
// are printed to the kB: a few tens of kB are what one change adds or saves.
//
// Under valgrind --tool=callgrind --collect-atstart=no, every scene is dumped on its own
// ("standing", ...), for instruction counts of each.
//
// Usage: frame_timing [asset-root] [rounds = 3] [frames per scene = 600]
// Every summary line starts with "scene", "memory" or "start", tab-separated key=value after it,
// for the script to collect.

#include "config.hpp"
#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "game/game.hpp"
#include "game_in_window.hpp"
#include "game/settings.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "render/chunk_manager.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"
#include "world/random.hpp"
#include "world/save.hpp"

#include <epoxy/gl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// --- the global allocator, counted --------------------------------------------------------------

namespace {
std::atomic<long> g_main_allocs{0};
std::atomic<long long> g_live_bytes{0};
thread_local bool t_main = false;

void* counted(std::size_t n, std::size_t align = 0) {
    if (t_main) g_main_allocs.fetch_add(1, std::memory_order_relaxed);
    void* p = align ? std::aligned_alloc(align, (n + align - 1) / align * align) : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void uncounted(void* p) noexcept {
    if (!p) return;
    g_live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

// --- GL buffers, counted ------------------------------------------------------------------------
// The driver's entry points are reached through libepoxy's pointers; once the first frames have
// resolved them, the harness puts its own in front of four of them.

namespace {
PFNGLBINDBUFFERPROC real_bind = nullptr;
PFNGLBUFFERDATAPROC real_data = nullptr;
PFNGLDELETEBUFFERSPROC real_delete = nullptr;
PFNGLBUFFERSUBDATAPROC real_sub = nullptr;
std::unordered_map<GLenum, GLuint> g_bound;
std::unordered_map<GLuint, long long> g_buffer_bytes;
long long g_gpu_bytes = 0;
long long g_uploaded = 0;

void GLAPIENTRY counted_bind(GLenum target, GLuint buffer) {
    g_bound[target] = buffer;
    real_bind(target, buffer);
}

void GLAPIENTRY counted_data(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    const GLuint b = g_bound[target];
    long long& have = g_buffer_bytes[b];
    g_gpu_bytes += static_cast<long long>(size) - have;
    have = static_cast<long long>(size);
    if (data) g_uploaded += static_cast<long long>(size);
    real_data(target, size, data, usage);
}

void GLAPIENTRY counted_sub(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    g_uploaded += static_cast<long long>(size);
    real_sub(target, offset, size, data);
}

void GLAPIENTRY counted_delete(GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) {
        auto it = g_buffer_bytes.find(buffers[i]);
        if (it == g_buffer_bytes.end()) continue;
        g_gpu_bytes -= it->second;
        g_buffer_bytes.erase(it);
    }
    real_delete(n, buffers);
}

void count_gl_buffers() {
    // Room for every buffer up front: the counting itself must not allocate in a frame.
    g_bound.reserve(16);
    g_buffer_bytes.reserve(1 << 16);
    // libepoxy resolves an entry point at its first call, and only while its pointer still holds
    // the resolver: call each once, so that the pointers taken below are the driver's own.
    GLuint probe = 0;
    glGenBuffers(1, &probe);
    glBindBuffer(GL_ARRAY_BUFFER, probe);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    const float zeros[4] = {};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof zeros, zeros);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &probe);
    real_bind = epoxy_glBindBuffer;
    real_data = epoxy_glBufferData;
    real_delete = epoxy_glDeleteBuffers;
    real_sub = epoxy_glBufferSubData;
    epoxy_glBindBuffer = counted_bind;
    epoxy_glBufferData = counted_data;
    epoxy_glDeleteBuffers = counted_delete;
    epoxy_glBufferSubData = counted_sub;
}

// --- the backend, timed in two parts ------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

class TimedBackend : public tv::platform::Backend {
public:
    explicit TimedBackend(std::unique_ptr<tv::platform::Backend> inner) : inner_(std::move(inner)) {}
    double draw_ms = 0.0, present_ms = 0.0;

    void open(const tv::platform::WindowConfig& c) override { inner_->open(c); }
    bool poll(std::vector<tv::platform::KeyEvent>& e, tv::platform::PointerState& p) override {
        return inner_->poll(e, p);
    }
    double frame_seconds() override { return inner_->frame_seconds(); }
    glm::ivec2 window_size() const override { return inner_->window_size(); }
    void set_mouse(bool locked, bool visible) override { inner_->set_mouse(locked, visible); }
    void draw(const tv::platform::Scene& scene, const glm::vec3& background) override {
        const auto t0 = Clock::now();
        inner_->draw(scene, background);
        draw_ms = ms_since(t0);
    }
    bool save_screenshot(const std::filesystem::path& path) override { return inner_->save_screenshot(path); }
    void present() override {
        const auto t0 = Clock::now();
        inner_->present();
        present_ms = ms_since(t0);
    }
    tv::platform::Audio& audio() override { return inner_->audio(); }

private:
    std::unique_ptr<tv::platform::Backend> inner_;
};

// --- per-frame records --------------------------------------------------------------------------

using namespace tv;

constexpr const char* WORLD = "Fixed Seed";
constexpr double TURN_DEGREES_PER_SECOND = 90.0;
constexpr double FLY_STEP = tv::Player::FLY_SPEED * tv::TPS / 60.0;  // blocks a frame
constexpr int CROWD = 14;
constexpr double BUDGET_MS = 1000.0 / 60.0;
constexpr long FAULT_BURST = 256;
constexpr long long UPLOAD_BURST = 256 * 1024;

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

struct FrameRecord {
    double wall = 0, draw = 0, present = 0, cpu = 0, main = 0;
    long faults = 0, allocs = 0;
    long long upload = 0;
    int built = 0;
    bool saved = false;
};

enum Source { AUTOSAVE, FAULTS, MESHES, DRAW, PRESENT, GAME, SOURCES };
constexpr std::array<const char*, SOURCES> SOURCE_NAME = {"autosave", "page-faults", "meshes/uploads",
                                                          "driver-draw", "driver-swap", "game-step"};

Source source_of(const FrameRecord& f) {
    if (f.saved) return AUTOSAVE;
    if (f.faults >= FAULT_BURST) return FAULTS;
    if (f.built > 0 || f.upload > UPLOAD_BURST) return MESHES;
    const double game = f.wall - f.draw - f.present;
    if (f.draw >= f.present && f.draw >= game) return DRAW;
    if (f.present >= game) return PRESENT;
    return GAME;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

void print_scene(const char* scene, int round, const std::vector<FrameRecord>& fs) {
    std::vector<double> wall, draw, present, main;
    double cpu = 0, main_sum = 0, faults = 0, allocs = 0;
    long fault_frames = 0, alloc_frames = 0, slow = 0;
    std::array<long, SOURCES> by_source{};
    std::array<double, SOURCES> worst{};
    for (const FrameRecord& f : fs) {
        wall.push_back(f.wall);
        draw.push_back(f.draw);
        present.push_back(f.present);
        main.push_back(f.main);
        cpu += f.cpu;
        main_sum += f.main;
        faults += static_cast<double>(f.faults);
        allocs += static_cast<double>(f.allocs);
        fault_frames += f.faults >= FAULT_BURST;
        alloc_frames += f.allocs > 0;
        if (f.wall > BUDGET_MS) {
            ++slow;
            const Source src = source_of(f);
            ++by_source[src];
            worst[src] = std::max(worst[src], f.wall);
        }
    }
    const double n = static_cast<double>(fs.size());
    std::printf("scene\t%s\tround=%d\tframes=%zu\tmedian=%.2f\tp99=%.2f\tmax=%.2f\tcpu=%.2f\tmain=%.2f\t"
                "main_p99=%.2f\tdraw_p99=%.2f\tswap_p99=%.2f\tfaults=%.1f\tfault_bursts=%ld\tallocs=%.2f\t"
                "alloc_frames=%ld\tslow=%ld",
                scene, round, fs.size(), quantile(wall, 0.5), quantile(wall, 0.99), quantile(wall, 1.0), cpu / n,
                main_sum / n, quantile(main, 0.99), quantile(draw, 0.99), quantile(present, 0.99), faults / n,
                fault_frames, allocs / n, alloc_frames, slow);
    for (int s = 0; s < SOURCES; ++s) std::printf("\tslow:%s=%ld", SOURCE_NAME[s], by_source[s]);
    for (int s = 0; s < SOURCES; ++s) std::printf("\tworst:%s=%.1f", SOURCE_NAME[s], worst[s]);
    std::printf("\n");
}

// The game's heap, the GPU buffers and the whole malloc heap in MB; then VmRSS, RssAnon, RssFile.
void print_memory(int round) {
    std::array<double, 3> rss{};
    std::ifstream in("/proc/self/status");
    std::string key, unit;
    double kb = 0.0;
    while (in >> key) {
        if (key == "VmRSS:" || key == "RssAnon:" || key == "RssFile:") {
            in >> kb >> unit;
            rss[key == "VmRSS:" ? 0 : key == "RssAnon:" ? 1 : 2] = kb / 1024.0;
        }
    }
    const struct mallinfo2 mi = mallinfo2();
    constexpr double MB = 1024.0 * 1024.0;
    std::printf("memory\tround=%d\tgame_heap=%.3f\tgpu_buffers=%.3f\tmalloc_in_use=%.1f\tmalloc_held=%.1f\t"
                "rss=%.1f\tanon=%.1f\tfile=%.1f\n",
                round, static_cast<double>(g_live_bytes.load()) / MB, static_cast<double>(g_gpu_bytes) / MB,
                static_cast<double>(mi.uordblks + mi.hblkhd) / MB, static_cast<double>(mi.arena + mi.hblkhd) / MB,
                rss[0], rss[1], rss[2]);
}

int inner_meshed(const ChunkManager& m, const glm::dvec3& p) {
    const int cx = static_cast<int>(std::floor(p.x / CHUNK_SIZE)), cz = static_cast<int>(std::floor(p.z / CHUNK_SIZE));
    int n = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dz = -3; dz <= 3; ++dz) n += m.is_meshed(cx + dx, cz + dz);
    return n;
}

// The height just above the highest block of column (x, z).
double ground_above(const ChunkManager& m, int x, int z) {
    for (int y = WORLD_HEIGHT - 1; y >= 0; --y)
        if (m.get_block(x, y, z) != AIR) return y + 1.0;
    return SEA_LEVEL + 1.0;
}

}  // namespace

int main(int argc, char** argv) {
    t_main = true;
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : platform::executable_dir();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 600;
    settings::init_options_path(false, std::filesystem::temp_directory_path());
    settings::help_seen = 1;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    rng::seed(1737);  // the same particles and mob spawns every run
    const auto record = save::load_world(settings::saves_dir(), WORLD);
    if (!record) {
        std::fprintf(stderr, "no world \"%s\" under %s\n", WORLD, settings::saves_dir().c_str());
        return 1;
    }
    auto timed_backend = std::make_unique<TimedBackend>(platform::sdl::make_backend());
    TimedBackend& backend = *timed_backend;
    platform::App app(std::move(timed_backend), platform::WindowConfig{});
    const std::unique_ptr<Game> game_owner = timing::open_game(app, root);
    if (!game_owner) return 1;
    Game& game = *game_owner;
    count_gl_buffers();

    std::vector<FrameRecord> records;
    records.reserve(static_cast<std::size_t>(2 * frames));
    auto built = [&] {
        const auto& s = game.manager->stats();
        return static_cast<int>(s.meshes_built + s.remeshes);
    };
    auto timed = [&](const char* scene, int round, int n, auto&& before_each) {
        records.clear();
        CALLGRIND_ZERO_STATS;
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < n; ++i) {
            before_each();
            FrameRecord f;
            const double cpu0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID), main0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
            const long faults0 = minor_faults(), allocs0 = g_main_allocs.load();
            const long long upload0 = g_uploaded;
            const int built0 = built();
            const double save0 = game._autosave_t;
            const auto t0 = Clock::now();
            app.step();
            f.wall = ms_since(t0);
            f.cpu = cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            f.main = cpu_ms(CLOCK_THREAD_CPUTIME_ID) - main0;
            f.faults = minor_faults() - faults0;
            f.allocs = g_main_allocs.load() - allocs0;
            f.upload = g_uploaded - upload0;
            f.built = built() - built0;
            f.saved = game._autosave_t > save0;
            f.draw = backend.draw_ms;
            f.present = backend.present_ms;
            records.push_back(f);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        CALLGRIND_DUMP_STATS_AT(scene);
        print_scene(scene, round, records);
        std::fflush(stdout);
    };

    for (int round = 1; round <= rounds; ++round) {
        game.start_game(WorldStart::loaded(*record, save::_slug(WORLD)));
        int n = 0;
        while (inner_meshed(*game.manager, game.player->pos3) < 49 && n < 2000) {
            app.step();
            ++n;
        }
        std::printf("start\tround=%d\tframes_until_meshed=%d\n", round, n);
        Player& p = *game.player;
        p.freeze_look = p.freeze_move = true;
        const double pitch = p.pitch, yaw = p.yaw;
        for (int i = 0; i < 120; ++i) app.step();

        timed("standing", round, frames, [] {});
        print_memory(round);

        // A full pool: puffs 3 blocks ahead of the eye, topped up before every frame.
        particles::ParticleSystem* ps = particles::system();
        const glm::dvec3 ahead = glm::dvec3(app.camera().position) + 3.0 * glm::dvec3(app.camera().forward());
        timed("particles", round, frames, [&] {
            if (ps) ps->explosion(ahead, particles::POOL - ps->live_count());
        });
        if (ps) ps->clear();
        app.step();

        timed("turning", round, frames, [&] { p.yaw += TURN_DEGREES_PER_SECOND / 60.0; });
        p.yaw = yaw;
        p.pitch = pitch;
        app.step();

        // A crowd of standing animals in an arc 5 to 8 blocks in front of the player.
        static constexpr std::array<const char*, 5> KINDS = {"pig", "cow", "sheep", "chicken", "wolf"};
        const double yaw_rad = yaw * 3.14159265358979323846 / 180.0;
        for (int i = 0; i < CROWD; ++i) {
            const double a = yaw_rad + (i % 7 - 3) * 0.22;
            const double r = 5.0 + (i / 7) * 3.0;
            const int x = static_cast<int>(std::floor(p.pos3.x + std::sin(a) * r));
            const int z = static_cast<int>(std::floor(p.pos3.z + std::cos(a) * r));
            auto m = game._new_mob(KINDS[static_cast<std::size_t>(i) % KINDS.size()],
                                   {x + 0.5, ground_above(*game.manager, x, z), z + 0.5});
            m->speed = 0.0;
            game._register_mob(std::move(m));
        }
        for (int i = 0; i < 20; ++i) app.step();
        timed("mobs", round, frames, [] {});

        // Flying along +x, 7 blocks up, looking ahead, twice as many frames as the other scenes.
        p.flying = true;
        p.pos3.y += 7.0;
        p.prev = p.pos3;
        p.yaw = 90.0;
        timed("flying", round, 2 * frames, [&] {
            p.pos3.x += FLY_STEP;
            p.prev = p.pos3;
        });
        game.quit_to_menu();
        for (int i = 0; i < 10; ++i) app.step();
    }
    std::fflush(stdout);
    std::_Exit(0);
}
