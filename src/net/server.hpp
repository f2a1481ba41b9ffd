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
// connection. A copy of an edit log (a welcome's, an answer to "enter_dim") is taken and queued
// in one step under that lock, so an edit logged after the copy always reaches that peer after
// it. A peer whose backlog grows past ServerLimits allow, or that takes no data for too long, is
// disconnected.
//
// Limits that keep the host playable against a hostile peer: places per address, for pending
// connections and for players; a deadline for a connection's first "state"; a token bucket per
// peer for edits and one for everything else (a fast peer is slowed, not cut); edit logs bounded
// by the cells they touch; chat bodies of a few KiB. Only the host's own connection (set_host)
// may send "mobs" and "hurt", and a "mobhit" never claims more than the hardest melee hit.
//
// Places. A connection is pending until its first "state", then a player. When the pending
// places are all taken, a newcomer takes the place of the longest-waiting pending connection of
// the address that holds the most of them, if that address holds more than the newcomer's own;
// otherwise it is closed at once. So idle connections, from however many addresses, fill only
// the pending places, and a game from an address of its own still gets in. When the players'
// places are all taken, a newcomer's first "state" takes the place of the player that has sent
// nothing for the longest time, if that is longer than ServerLimits::silence_limit (the host's
// own game is never let go); otherwise the newcomer is closed. A paused or dead game sends
// nothing at all, which is why nobody is let go while a place is free.
//
// Memory for what waits to be sent, all connections together, is bounded by
//   max_log_copies                    copies of edit logs (welcomes' edits, "dimedits"), each
//                                     encoded once per log version and shared by every
//                                     connection it goes to; past the budget the connections
//                                     holding the oldest copy (the slowest readers) are cut;
// + 2 x max_backlog                   relayed frames: one frame is shared by all its targets,
//                                     each queue ends at the newest frame and holds at most
//                                     max_backlog, so two queues cover every frame still held;
// + per connection a welcome's head (at most MAX_PLAYERS states, some 10 KB) and at most
//   MAX_COPIES_PER_PEER references to copies.
// With the defaults: 128 MiB + 64 MiB + about 1 MiB for 96 connections, beside the edit logs
// themselves (max_log_cells cells, some 60 bytes each). Only for a moment more: a copy that a
// connection let go is still encoding, or still writing, ends with that connection.

#include "net/edit_log.hpp"
#include "net/messages.hpp"
#include "net/protocol.hpp"

#include "config.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
    // Connections that have not sent a "state" yet (the host's own aside). When all are taken, a
    // newcomer replaces the longest-waiting one of the address that holds the most, if that
    // address holds more than the newcomer's; otherwise it is closed as soon as it is accepted.
    std::size_t max_pending = 32;
    // Distinct cells the edit logs of all dimensions hold together: the same cap as the edit logs of
    // a hosted or joined game. It bounds the host's memory and every welcome (about 30 bytes a
    // cell, some 16 MB at most); an edit of a further cell is dropped.
    std::size_t max_log_cells = EDIT_LOG_CELLS;
    // How long a player must have sent nothing before a newcomer may take its place when every
    // player's place is taken. A playing game sends a state ten times a second, so only a paused,
    // dead or stuck one goes quiet; a game recovering from a hitch (a save, a burst of remeshing,
    // a loading world: seconds, 16 s at the worst we measured) is well inside a minute, while a
    // newcomer kept out by silent places waits no longer than one.
    std::chrono::milliseconds silence_limit{60'000};
    // Bytes that copies of edit logs waiting to go out may take, all connections together (see
    // above). A copy of a full log is some 16 MB once encoded (24 MB while being encoded), so
    // eight fit: every joiner and "enter_dim" of one log version shares one copy, and only a
    // log changing between many slow readers' requests reaches the budget.
    std::size_t max_log_copies = 128u << 20;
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
    // Log copies (its welcome and "dimedits" answers) one connection may have waiting; a further
    // "enter_dim" waits, as a throttled message does, until one has been written.
    static constexpr std::size_t MAX_COPIES_PER_PEER = 4;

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
    // Bytes of the log copies that connections hold, each copy counted once.
    std::size_t log_copy_bytes() const;
    // Bytes a new copy of a log of `cells` cells counts for until it is encoded: the copied
    // entries and their text at its longest. Once encoded it counts for its text alone.
    static std::size_t log_copy_estimate(std::size_t cells);

    // For tests: `hook`, when set, is called with the connection's id by the thread that has just
    // copied a log and queued the copy for it (a welcome, an answer to "enter_dim"), as soon as
    // it has released the lock and before it encodes the copy. What the hook does (an edit from
    // another peer, another peer's request) reaches the tables right after that step, as it may
    // in play at the worst moment. None by default.
    void set_copy_step_hook(std::function<void(int pid)> hook);

private:
    struct Conn;
    struct Bucket;
    struct LogCopy;
    struct CopyToEncode;
    struct CopyStep;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void accept_loop();
    void start_connection(int fd, std::uint32_t address);
    void serve(const std::shared_ptr<Conn>& c);
    bool handle(Conn& c, json& m);
    bool handle_edit(Conn& c, const json& m);
    bool handle_enter_dim(Conn& c, const json& m);
    // The copy of `dim`'s log to queue for `c`: the shared one while the log has not changed, or
    // a new one (also put in `fresh`, which the caller encodes outside the lock). None when the
    // budget could only be met by letting `c` itself go. Called under mu_.
    std::shared_ptr<LogCopy> log_copy_locked(Conn& c, std::string_view dim, bool welcome,
                                             std::shared_ptr<LogCopy>& fresh);
    // Lets the slowest readers go until `bytes` more fit the copy budget; false when `c` was one
    // of them. Called under mu_.
    bool room_for_copy_locked(Conn& c, std::size_t bytes);
    // Encodes a new copy and wakes the writers waiting for it.
    void finish_copy(LogCopy& copy);
    // Makes room for `c`'s first "state" when every player's place is taken; false when no
    // player has been silent long enough. Called under mu_.
    bool seat_locked(Conn& c);
    // Ends connection `c` now and takes it out of the tables a relay or a welcome reads; its own
    // thread then finishes it and relays its "leave". Called under mu_.
    void let_go_locked(Conn& c);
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
    // The latest copy of each dimension's log, for a welcome (true) or "dimedits" (false); kept
    // only while some connection holds it.
    std::map<std::pair<std::string, bool>, std::weak_ptr<LogCopy>> copies_;
    std::uint64_t next_copy_serial_ = 1;
    std::function<void(int pid)> copy_step_hook_;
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
