// A hosted game's relay under a sustained edit flood from one peer over loopback, the host's own
// client taking its messages as the game's pump would:
//
//   BM_EditFlood/1        every edit rewrites one cell;
//   BM_EditFlood/1000000  edits walk over a million distinct cells, more than the relay keeps.
//
// And a relay whose overworld log is full (every cell the relay keeps, at the longest entry text)
// while 48 players that read slowly (4 KiB receive windows, 40 KiB/s each) each take the welcome
// and ask twice for the log with "enter_dim":
//
//   BM_SlowReaders/0      a newcomer joins while the log is as the slow readers got it;
//   BM_SlowReaders/1      the log changes first, so the newcomer's welcome needs a new copy.
//
// Counters: rss_requests_mb (resident memory the slow readers' requests cost the host's process),
// log_copy_mb (log copies waiting to go out, as the relay counts them, before the newcomer),
// welcome_s (the newcomer's join, from connecting to its welcome decoded, in this process),
// welcome_alone_s (the same with no slow reader there), rss_after_welcome_mb (rss_requests_mb
// with the newcomer's welcome decoded too) and let_go (slow readers the relay let go).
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

int connect_loopback(std::uint16_t port, const char* from = nullptr, int rcvbuf = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            throw std::runtime_error("bind failed");
        }
    }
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

void BM_SlowReaders(benchmark::State& state) {
    constexpr int READERS = 48;
    constexpr std::size_t READ_STEP = 4096;  // per reader and tenth of a second
    const bool log_changes = state.range(0) != 0;
    net::ServerLimits limits;
    limits.edit_burst = limits.edit_rate = 1e12;
    for (auto _ : state) {
        net::Server server(1737, {0.5, 70.0, 0.5}, 0, limits);
        const int filler = connect_loopback(server.port());
        net::recv_msg(filler, net::MAX_WELCOME_FRAME);
        net::send_msg(filler, net::make_state(0.5, 70.0, 0.5, 0.0, 0.0, "overworld"));
        // Every cell the relay keeps, each entry as long as an entry gets.
        const int cells = static_cast<int>(limits.max_log_cells);
        for (int at = 0; at < cells; at += BATCH) {
            std::string bytes;
            for (int i = at; i < std::min(cells, at + BATCH); ++i)
                bytes += net::encode_frame(net::make_edit(-29'000'000 - i % 1000, 100 + i % 28, -29'000'000 - i / 1000, BLACKSTONE, "overworld"));
            net::write_all(filler, bytes);
        }
        while (server.log_cells() < limits.max_log_cells) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A newcomer's join with nobody else asking, for comparison.
        auto join_time = [&] {
            const auto t0 = Clock::now();
            try {
                net::Client newcomer("127.0.0.1", server.port(), 5.0);
                return std::chrono::duration<double>(Clock::now() - t0).count();
            } catch (const net::NetError&) {
                return -1.0;
            }
        };
        state.counters["welcome_alone_s"] = join_time();
        const double rss0 = resident_mb();

        // The slow readers, eight to an address; each asks twice for the log.
        std::vector<int> fds, pids;
        for (int i = 0; i < READERS; ++i) {
            const std::string from = "127.0.0." + std::to_string(2 + i / 8);
            const std::size_t before = server.client_ids().size();
            fds.push_back(connect_loopback(server.port(), from.c_str(), 4096));
            while (server.client_ids().size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pids.push_back(server.client_ids().back());
            for (const net::json& m : {net::make_state(1.0, 70.0, 1.0, 0.0, 0.0, "overworld"), net::make_enter_dim("overworld"),
                                       net::make_enter_dim("overworld")})
                net::send_msg(fds.back(), m);
        }
        std::atomic<bool> reading{true};
        std::thread reader([&] {
            std::vector<char> buf(READ_STEP);
            while (reading.load()) {
                for (int fd : fds) ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        auto connected = [&](int pid) {
            const auto ids = server.client_ids();
            return std::find(ids.begin(), ids.end(), pid) != ids.end();
        };
        // Every request handled (or its reader let go).
        for (int pid : pids)
            while (server.frames_handled(pid) < 3 && connected(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double rss_requests = resident_mb() - rss0;
        if (log_changes) {
            net::write_all(filler, net::encode_frame(net::make_edit(-29'000'000, 100, -29'000'000, STONE, "overworld")));
            while (server.edit_log("overworld").back().bid != STONE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        state.counters["rss_requests_mb"] = rss_requests;
        state.counters["log_copy_mb"] = static_cast<double>(server.log_copy_bytes()) / (1 << 20);
        state.counters["welcome_s"] = join_time();
        state.counters["rss_after_welcome_mb"] = resident_mb() - rss0;
        state.counters["let_go"] = static_cast<double>(std::count_if(pids.begin(), pids.end(), [&](int pid) { return !connected(pid); }));
        reading.store(false);
        reader.join();
        for (int fd : fds) ::close(fd);
        ::close(filler);
        server.stop();
    }
}
BENCHMARK(BM_SlowReaders)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
