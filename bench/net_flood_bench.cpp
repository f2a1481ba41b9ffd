// A hosted game's relay under a sustained edit flood from one peer over loopback, the host's own
// client taking its messages as the game's pump would:
//
//   BM_EditFlood/1        every edit rewrites one cell;
//   BM_EditFlood/1000000  edits walk over a million distinct cells, more than the relay keeps.
//
// The peer's rate limit is lifted so that the flood reaches the other bounds at once. Counters:
// edits_per_s (what the relay took), log_cells (kept), welcome_bytes (the next newcomer's welcome),
// rss_growth_mb (resident memory the flood left behind, relay and host client together) and
// rss_after_welcome_mb (the same after the newcomer's welcome, built and read in this process).

#include "blocks/block_registry.hpp"
#include "net/client.hpp"
#include "net/server.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr int BATCH = 50'000;

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    return fd;
}

void BM_EditFlood(benchmark::State& state) {
    const long cells = state.range(0);
    net::ServerLimits limits;
    limits.edit_burst = limits.edit_rate = 1e12;
    const double rss0 = resident_mb();
    net::Server server(1737, {0.5, 70.0, 0.5}, 0, limits);
    net::Client host("127.0.0.1", server.port(), 5.0);
    server.set_host(host.pid());
    const int peer = connect_loopback(server.port());
    net::recv_msg(peer, net::MAX_WELCOME_FRAME);
    net::send_msg(peer, net::make_state(0.5, 70.0, 0.5, 0.0, 0.0, "overworld"));  // a player, as a game is

    long sent = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        std::string bytes;
        for (int i = 0; i < BATCH; ++i, ++sent) {
            const long c = sent % cells;
            bytes += net::encode_frame(net::make_edit(static_cast<int>(c % 1000), 64, static_cast<int>(c / 1000),
                                                      sent % 2 ? STONE : GLASS, "overworld"));
        }
        net::write_all(peer, bytes);
        host.poll();  // the game's pump, once a frame
    }
    // A last rewrite of the first cell, which the log always keeps: once it is the log's newest
    // entry, the relay has handled the whole flood.
    const net::Edit marker{0, 64, 0, DIRT};
    net::write_all(peer, net::encode_frame(net::make_edit(marker.x, marker.y, marker.z, marker.bid, "overworld")));
    while (true) {
        host.poll();
        const auto log = server.edit_log("overworld");
        if (!log.empty() && log.back() == marker) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rss_flood = resident_mb() - rss0;

    const int newcomer = connect_loopback(server.port());
    const auto welcome = net::recv_msg(newcomer, net::MAX_WELCOME_FRAME);
    state.counters["edits_per_s"] = static_cast<double>(sent) / secs;
    state.counters["log_cells"] = static_cast<double>(server.log_cells());
    state.counters["welcome_bytes"] = welcome ? static_cast<double>(net::encode_body(*welcome).size()) : 0.0;
    state.counters["rss_growth_mb"] = rss_flood;
    state.counters["rss_after_welcome_mb"] = resident_mb() - rss0;
    ::close(newcomer);
    ::close(peer);
    host.close();
    server.stop();
}
BENCHMARK(BM_EditFlood)->Arg(1)->Arg(1'000'000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
