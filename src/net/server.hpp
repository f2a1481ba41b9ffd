#pragma once
// The LAN relay server that runs inside the hosting player's game. It gives every connection a
// player id and a welcome (seed, spawn, the overworld edit log, the other players' last states),
// keeps one edit log per dimension and each player's last state, and relays messages between
// the connections. It simulates nothing and never looks at the world.
//
// Threads: one accept thread and one thread per connection. One lock guards the tables below;
// it is never held while a message is written. Every connection has its own send lock, so two
// messages to one connection never interleave, and its welcome always goes out first.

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

class Server {
public:
    // Connections beyond this many at once are closed as soon as they are accepted.
    static constexpr std::size_t MAX_CONNECTIONS = 64;
    // Edits for more distinct dimension names than this are dropped.
    static constexpr std::size_t MAX_DIMENSIONS = 16;
    // A peer that takes no data for this long while we write to it is disconnected.
    static constexpr std::chrono::seconds SEND_TIMEOUT{10};

    // Listens on 0.0.0.0:`port` (0 picks a free port, see `port()`) and starts accepting.
    // Throws NetError with the system's text when the port cannot be bound or listened on.
    Server(std::int64_t seed, std::array<double, 3> spawn, std::uint16_t port = PORT);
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
    std::vector<std::shared_ptr<Conn>> targets_locked(int except_pid) const;
    static void deliver(const std::vector<std::shared_ptr<Conn>>& targets, const std::string& frame);
    void reap_workers(bool all);

    const std::int64_t seed_;
    const std::array<double, 3> spawn_;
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
