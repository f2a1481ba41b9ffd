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
//
// Limits that keep the host playable against a hostile peer: places per address, for pending
// connections and for players; a deadline for a connection's first "state"; a token bucket per
// peer for edits and one for everything else (a fast peer is slowed, not cut); edit logs bounded
// by the cells they touch; chat bodies of a few KiB. Only the host's own connection (set_host)
// may send "mobs" and "hurt", and a "mobhit" never claims more than the hardest melee hit.

#include "net/edit_log.hpp"
#include "net/messages.hpp"
#include "net/protocol.hpp"

#include "config.hpp"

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
#include <utility>
#include <vector>

namespace tv::net {

// What one peer may cost the host. Every field has a default fit for play; tests and benchmarks
// shorten or lift them.
struct ServerLimits {
    // Bytes of relayed messages waiting for one peer; past it the peer is cut off.
    std::size_t max_backlog = 32u << 20;
    // Time one write may wait for a peer to take any data.
    std::chrono::milliseconds send_timeout{10'000};
    // Time a new connection has, from its welcome, to send its first "state". A game sends one on
    // its first frame; a connection that only takes a welcome and idles is closed.
    std::chrono::milliseconds first_state{10'000};
    // Block edits one peer may send at once, and per second after that (a token bucket). The
    // burst holds two of the largest /fill; a faster peer is slowed down, never dropped, so no
    // edit is lost between peers.
    double edit_burst = 65536;
    double edit_rate = 8192;
    // The same for every other message: a game sends about twenty a second.
    double message_burst = 256;
    double message_rate = 128;
    // Connections from one address, players and pending together: one machine cannot take every
    // place. Several games on one machine (the host's own among them) still fit.
    std::size_t max_per_address = 8;
    // Connections that have not sent a "state" yet; more are closed as soon as they are accepted.
    std::size_t max_pending = 32;
    // Distinct cells the edit logs of all dimensions hold together: the same cap as a game's own
    // edit log. It bounds the host's memory and every welcome (about 30 bytes a cell, some 16 MB
    // at most); an edit of a further cell is dropped.
    std::size_t max_log_cells = EDIT_LOG_CELLS;
};

class Server {
public:
    // Players at once: connections that have sent a "state". A further player is closed when it
    // sends its first one.
    static constexpr std::size_t MAX_CONNECTIONS = MAX_PLAYERS;
    // Edits for more distinct dimension names than this are dropped.
    static constexpr std::size_t MAX_DIMENSIONS = 16;
    // A relayed "chat" body (as sent on, with its "pid") may be at most this long; longer ones
    // are dropped.
    static constexpr std::size_t MAX_CHAT_BYTES = 4096;
    // Edits per "dimedits" message: a dimension's log goes out in pieces that stay far below a
    // client's frame limit (25000 entries of at most 31 bytes).
    static constexpr std::size_t DIMEDITS_PIECE = 25000;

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

    // Names the connection of the host's own game, the only one whose "mobs" and "hurt" are
    // relayed (they come from the host's simulation alone). The controller calls it once its own
    // client has its welcome; until then nobody's are.
    void set_host(int pid) { host_pid_.store(pid); }
    int host() const { return host_pid_.load(); }

    bool running() const { return running_.load(); }
    std::uint16_t port() const { return port_; }
    std::int64_t seed() const { return seed_; }
    const std::array<double, 3>& spawn() const { return spawn_; }

    // Copies of the tables, for the host's diagnostics and for tests.
    std::vector<Edit> edit_log(std::string_view dim) const;
    std::vector<std::string> dimensions() const;
    std::vector<int> client_ids() const;
    std::map<int, StateMsg> states() const;
    // Connections accepted and not yet ended (players and pending ones).
    std::size_t open_connections() const;
    // Distinct cells in all edit logs together.
    std::size_t log_cells() const;
    // Frames queued so far for connection `pid` (its welcome included), and bytes still waiting
    // for it; 0 for an unknown id. The host uses the first to know when its own client has read
    // everything the relay had accepted.
    std::uint64_t frames_queued(int pid) const;
    // Frames read from connection `pid` and dealt with (relayed, logged or dropped) so far; 0 for
    // an unknown id. Against the sender's Client::frames_sent it tells when the relay has taken in
    // everything that game sent.
    std::uint64_t frames_handled(int pid) const;
    std::size_t backlog(int pid) const;

private:
    struct Conn;
    struct Bucket;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void accept_loop();
    void start_connection(int fd, std::uint32_t address);
    void serve(const std::shared_ptr<Conn>& c);
    bool handle(Conn& c, json& m);
    bool handle_edit(Conn& c, const json& m);
    // Waits until `c` may send `n` more messages of the bucket's kind; false when stopping.
    bool throttle(Conn& c, Bucket& bucket, double n);
    void forget_locked(Conn& c);
    // `read` applied to open connection `pid` under its own lock; a default value without one.
    template <class F>
    auto with_conn(int pid, F read) const -> decltype(read(std::declval<Conn&>()));
    // Queues `frame` for every welcomed connection but `except_pid`; called under mu_.
    void relay_locked(const std::shared_ptr<const std::string>& frame, int except_pid);
    void reap_workers(bool all);

    const std::int64_t seed_;
    const std::array<double, 3> spawn_;
    const Limits limits_;
    std::uint16_t port_ = 0;

    mutable std::mutex mu_;  // guards the tables below
    std::map<int, std::shared_ptr<Conn>> clients_;  // welcomed connections
    std::map<int, StateMsg> states_;                // one per player: their count is the player count
    std::map<std::string, EditLog, std::less<>> edits_;
    std::size_t log_cells_ = 0;
    int next_pid_ = 1;
    std::map<int, std::shared_ptr<Conn>> open_;  // every connection whose thread still runs
    std::map<std::uint32_t, std::size_t> per_address_;  // open connections by IPv4 address

    std::atomic<int> host_pid_{0};

    std::atomic<bool> running_{true};
    int listen_fd_ = -1;
    int wake_rd_ = -1, wake_wr_ = -1;  // wakes the accept thread on stop
    std::thread accept_thread_;
    std::mutex workers_mu_;
    std::vector<Worker> workers_;
    std::once_flag stop_once_;
};

}  // namespace tv::net
