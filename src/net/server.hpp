#pragma once
// The LAN relay server that runs inside the hosting player's game. It gives every connection a
// player id and a welcome (seed, spawn, the overworld edit log, the other players' last states),
// keeps one edit log per dimension and each player's last state, and relays messages between
// the connections. It simulates nothing and never looks at the world.
//
// Threads: one accept thread, and per connection a reader (which handles what the peer sends)
// and a writer (which drains that connection's outgoing queue). One lock guards the tables
// below; under it a relay only appends to the targets' queues, so no network write ever happens
// under the lock, a slow peer never holds up the others, every peer gets relayed messages in
// one order (that of the edit logs), and the welcome is always the first message on a
// connection. A peer whose backlog grows past ServerLimits allow, or that takes no data
// for too long, is disconnected.

#include "net/messages.hpp"
#include "net/protocol.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tv::net {

// How far a peer may fall behind before the server cuts it off.
struct ServerLimits {
    // Bytes of relayed messages waiting for one peer.
    std::size_t max_backlog = 32u << 20;
    // Time one write may wait for a peer to take any data.
    std::chrono::milliseconds send_timeout{10'000};
};

class Server {
public:
    // Connections beyond this many at once are closed as soon as they are accepted.
    static constexpr std::size_t MAX_CONNECTIONS = 64;
    // Edits for more distinct dimension names than this are dropped.
    static constexpr std::size_t MAX_DIMENSIONS = 16;

    using Limits = ServerLimits;

    // Listens on 0.0.0.0:`port` (0 picks a free port, see `port()`) and starts accepting.
    // Throws NetError with the system's text when the port cannot be bound or listened on.
    Server(std::int64_t seed, std::array<double, 3> spawn, std::uint16_t port = PORT, Limits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops accepting, closes every connection and waits for the server's threads to end.
    // Safe to call more than once. A stopped server is not restarted.
    void stop();

    bool running() const { return running_.load(); }
    std::uint16_t port() const { return port_; }
    std::int64_t seed() const { return seed_; }
    const std::array<double, 3>& spawn() const { return spawn_; }

    // Copies of the tables, for the host's diagnostics and for tests.
    std::vector<Edit> edit_log(std::string_view dim) const;
    std::vector<std::string> dimensions() const;
    std::vector<int> client_ids() const;
    std::map<int, StateMsg> states() const;

private:
    struct Conn;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void accept_loop();
    void start_connection(int fd, bool from_this_machine);
    void serve(const std::shared_ptr<Conn>& c);
    bool handle(Conn& c, json& m);
    // Queues `frame` for every welcomed connection but `except_pid`; called under mu_.
    void relay_locked(const std::shared_ptr<const std::string>& frame, int except_pid);
    void reap_workers(bool all);

    const std::int64_t seed_;
    const std::array<double, 3> spawn_;
    const Limits limits_;
    std::uint16_t port_ = 0;

    mutable std::mutex mu_;  // guards clients_, states_, edits_, next_pid_ and open_
    std::map<int, std::shared_ptr<Conn>> clients_;  // welcomed connections
    std::map<int, StateMsg> states_;
    std::map<std::string, std::vector<Edit>, std::less<>> edits_;
    int next_pid_ = 1;
    std::map<int, std::shared_ptr<Conn>> open_;  // every connection whose thread still runs

    std::atomic<bool> running_{true};
    int listen_fd_ = -1;
    int wake_rd_ = -1, wake_wr_ = -1;  // wakes the accept thread on stop
    std::thread accept_thread_;
    std::mutex workers_mu_;
    std::vector<Worker> workers_;
    std::once_flag stop_once_;
};

}  // namespace tv::net
