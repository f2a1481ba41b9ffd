#include "net/server.hpp"

#include "items/registry.hpp"
#include "net/socket_util.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace tv::net {

using Frame = std::shared_ptr<const std::string>;

Frame make_frame(const json& m) { return std::make_shared<const std::string>(encode_frame(m)); }

namespace {

using namespace std::chrono_literals;

// A throttled reader naps this long at most before it looks at `running` again.
constexpr auto THROTTLE_NAP = 20ms;

bool timed_out(const NetError& e) { return std::string_view(e.what()) == "timed out"; }

}  // namespace

// A token bucket: `burst` tokens at most, `rate` more per second. Used by one reader thread only.
struct Server::Bucket {
    using Clock = std::chrono::steady_clock;
    Bucket(double burst_, double rate_) : burst(burst_), rate(rate_), tokens(burst_), last(Clock::now()) {}

    // Takes `n` tokens when they are there; otherwise how long until they will be.
    std::optional<std::chrono::duration<double>> take(double n) {
        const auto now = Clock::now();
        tokens = std::min(burst, tokens + std::chrono::duration<double>(now - last).count() * rate);
        last = now;
        if (tokens >= n) {
            tokens -= n;
            return std::nullopt;
        }
        return std::chrono::duration<double>((n - tokens) / rate);
    }

    const double burst;
    const double rate;
    double tokens;
    Clock::time_point last;
};

// One accepted connection: its socket and its outgoing queue, drained by its writer thread.
// The socket is closed only by finish(), after the writer has ended and the connection has left
// every table, so nothing ever writes to a reused descriptor.
struct Server::Conn {
    Conn(int fd_, int pid_, std::uint32_t address_, const ServerLimits& limits)
        : fd(fd_),
          pid(pid_),
          address(address_),
          max_backlog(limits.max_backlog),
          edits(limits.edit_burst, limits.edit_rate),
          messages(limits.message_burst, limits.message_rate) {}

    const int fd;
    const int pid;
    const std::uint32_t address;  // IPv4, host order
    const std::size_t max_backlog;
    // Read by the connection's own reader thread only.
    Bucket edits;
    Bucket messages;
    bool player = false;  // has sent a "state"; guarded by the server's lock
    std::atomic<std::uint64_t> handled{0};  // frames read from the peer and dealt with

    std::mutex mu;  // guards the fields below
    std::condition_variable cv;
    struct Item {
        Frame frame;
        bool counted;  // part of the backlog (every frame but the welcome)
    };
    std::deque<Item> queue;
    std::size_t backlog = 0;    // bytes of relayed frames waiting
    std::uint64_t queued = 0;   // frames ever queued, the welcome included
    bool held = true;         // nothing goes out before the welcome
    bool ending = false;
    std::thread writer;

    // Appends a frame without waiting for the network. A peer too far behind is cut off.
    void enqueue(const Frame& f) {
        std::lock_guard lk(mu);
        if (ending) return;
        if (backlog + f->size() > max_backlog) {
            end_locked();
            return;
        }
        backlog += f->size();
        ++queued;
        queue.push_back(Item{f, true});
        cv.notify_one();
    }

    // Puts the welcome in front of whatever was queued since the snapshot, and lets it all go.
    void release_with(const Frame& welcome) {
        std::lock_guard lk(mu);
        queue.push_front(Item{welcome, false});
        ++queued;
        held = false;
        cv.notify_one();
    }

    // Stops the writer and wakes the reader; the connection's own thread then cleans up.
    void end_locked() {
        ending = true;
        queue.clear();
        backlog = 0;
        sock::shutdown_quietly(fd);
        cv.notify_all();
    }

    void write_loop() {
        for (;;) {
            Item item;
            {
                std::unique_lock lk(mu);
                cv.wait(lk, [&] { return ending || (!held && !queue.empty()); });
                if (ending) return;
                item = std::move(queue.front());
                queue.pop_front();
            }
            try {
                write_all(fd, *item.frame);
            } catch (const NetError&) {
                std::lock_guard lk(mu);
                end_locked();
                return;
            }
            std::lock_guard lk(mu);
            if (item.counted && !ending) backlog -= item.frame->size();
        }
    }

    void finish() {
        {
            std::lock_guard lk(mu);
            end_locked();
        }
        if (writer.joinable()) writer.join();
        sock::close_quietly(fd);
    }
};

namespace {

[[noreturn]] void fail(int fd, int err) {
    sock::close_quietly(fd);
    throw NetError(sock::error_text(err));
}

}  // namespace

Server::Server(std::int64_t seed, std::array<double, 3> spawn, std::uint16_t port, Limits limits)
    : seed_(seed), spawn_(spawn), limits_(limits) {
    edits_[std::string(OVERWORLD)];
    edits_[std::string(NETHER)];

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw NetError(sock::error_text(errno));
    sock::prepare(fd);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) fail(fd, errno);
    if (::listen(fd, 8) < 0) fail(fd, errno);
    // Never block in accept: a connection that vanishes between poll and accept must not keep
    // the accept thread from seeing stop.
    sock::set_nonblocking(fd, true);
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_ = ntohs(addr.sin_port);

    int pipefd[2];
    if (::pipe(pipefd) < 0) fail(fd, errno);
    for (int p : pipefd) sock::prepare(p);
    listen_fd_ = fd;
    wake_rd_ = pipefd[0];
    wake_wr_ = pipefd[1];
    try {
        accept_thread_ = std::thread([this] { accept_loop(); });
    } catch (const std::system_error& e) {
        for (int f : {listen_fd_, wake_rd_, wake_wr_}) sock::close_quietly(f);
        throw NetError(e.what());
    }
}

Server::~Server() { stop(); }

void Server::stop() {
    std::call_once(stop_once_, [this] {
        running_.store(false);
        char b = 1;
        [[maybe_unused]] auto w = ::write(wake_wr_, &b, 1);
        if (accept_thread_.joinable()) accept_thread_.join();
        for (int f : {listen_fd_, wake_rd_, wake_wr_}) sock::close_quietly(f);
        {
            std::lock_guard lk(mu_);
            for (auto& [pid, c] : open_) {
                std::lock_guard cl(c->mu);
                c->end_locked();
            }
            clients_.clear();
        }
        reap_workers(true);
    });
}

void Server::accept_loop() {
    while (running_.load()) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_rd_, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0 || !running_.load()) return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return;
        if (!(fds[0].revents & POLLIN)) continue;

        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len);
        if (fd < 0) {
            // A connection that died before we took it, or a momentary lack of descriptors,
            // must not end hosting for everyone else.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            else if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
            continue;
        }
        start_connection(fd, ntohl(peer.sin_addr.s_addr));
        reap_workers(false);
    }
}

void Server::start_connection(int fd, std::uint32_t address) {
    sock::prepare(fd);
    sock::set_nonblocking(fd, false);
    sock::set_send_timeout(fd, limits_.send_timeout);
    std::shared_ptr<Conn> c;
    {
        std::lock_guard lk(mu_);
        // Pending connections are those that have not become players: a flood of idle ones
        // fills only the pending places (and its own address's), never the players'.
        const std::size_t pending = open_.size() - std::min(open_.size(), states_.size());
        auto from_here = per_address_.find(address);
        const std::size_t here = from_here == per_address_.end() ? 0 : from_here->second;
        if (!running_.load() || pending >= limits_.max_pending || here >= limits_.max_per_address) {
            sock::close_quietly(fd);
            return;
        }
        c = std::make_shared<Conn>(fd, next_pid_++, address, limits_);
        open_[c->pid] = c;
        ++per_address_[address];
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::lock_guard wl(workers_mu_);
        workers_.push_back(Worker{std::thread([this, c, done] {
                                      serve(c);
                                      done->store(true);
                                  }),
                                  done});
    } catch (const std::system_error&) {
        {
            std::lock_guard lk(mu_);
            forget_locked(*c);
        }
        c->finish();
    }
}

void Server::forget_locked(Conn& c) {
    clients_.erase(c.pid);
    states_.erase(c.pid);
    if (open_.erase(c.pid) == 0) return;
    auto it = per_address_.find(c.address);
    if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

bool Server::throttle(Conn& c, Bucket& bucket, double n) {
    for (;;) {
        auto wait = bucket.take(n);
        if (!wait) return true;
        if (!running_.load()) return false;
        {
            std::lock_guard lk(c.mu);
            if (c.ending) return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(*wait, THROTTLE_NAP));
    }
}

void Server::reap_workers(bool all) {
    std::vector<std::thread> finished;
    {
        std::lock_guard wl(workers_mu_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : finished)
        if (t.joinable()) t.join();
}

void Server::relay_locked(const Frame& frame, int except_pid) {
    for (const auto& [pid, c] : clients_)
        if (pid != except_pid) c->enqueue(frame);
}

void Server::serve(const std::shared_ptr<Conn>& c) {
    const int p = c->pid;
    try {
        c->writer = std::thread([c] { c->write_loop(); });
        Welcome w;
        bool registered = false;
        {
            std::lock_guard lk(mu_);
            if (running_.load()) {
                w.pid = p;
                w.seed = seed_;
                w.spawn = spawn_;
                w.edits = edits_.find(OVERWORLD)->second.snapshot();
                for (const auto& [pid, st] : states_) w.players.push_back(st);
                // From here on relays queue up behind the welcome, which is written first.
                clients_[p] = c;
                registered = true;
            }
        }
        if (registered) {
            c->release_with(make_frame(to_json(w)));
            Frame join = make_frame(to_json(JoinMsg{p}));
            {
                std::lock_guard lk(mu_);
                relay_locked(join, p);
            }
            // Until its first "state" a connection reads against a deadline; the host's own is
            // exempt, since the controller may name it only after the deadline started.
            const auto deadline = std::chrono::steady_clock::now() + limits_.first_state;
            while (running_.load()) {
                ReadTimeout to;
                bool player;
                {
                    std::lock_guard lk(mu_);
                    player = c->player;
                }
                if (!player && p != host_pid_.load()) to.deadline = deadline;
                std::optional<json> m;
                try {
                    m = recv_msg(c->fd, MAX_PEER_FRAME, to);
                } catch (const NetError& e) {
                    // The host's game writes whole frames, so a read it outlasted cut none.
                    if (timed_out(e) && p == host_pid_.load()) continue;
                    throw;
                }
                if (!m || !handle(*c, *m)) break;
                c->handled.fetch_add(1);
            }
        }
    } catch (...) {
        // A socket error, an oversize or undecodable message: this connection ends below.
    }
    try {
        Frame leave = make_frame(to_json(LeaveMsg{p}));
        std::lock_guard lk(mu_);
        forget_locked(*c);
        relay_locked(leave, 0);
    } catch (...) {
    }
    c->finish();
}

// Handles one message from connection c. False ends the connection: the message lacks its type,
// is an edit without the cell or block it needs, or is the first "state" of a player beyond the
// player limit. A message whose fields are present but wrong (a wrong kind of value, out of
// range, an unknown block) is dropped: never stored or relayed.
bool Server::handle(Conn& c, json& m) {
    const int p = c.pid;
    auto t = message_type(m);
    if (!t) return false;
    if (*t == "edit") return handle_edit(c, m);
    if (!throttle(c, c.messages, 1.0)) return false;

    if (*t == "state") {
        auto s = parse_state(m);
        if (!s) return true;
        s->pid = p;
        Frame frame = make_frame(to_json(*s));
        std::lock_guard lk(mu_);
        if (!c.player) {
            if (states_.size() >= MAX_CONNECTIONS) return false;
            c.player = true;
        }
        states_[p] = *s;
        relay_locked(frame, p);
    } else if (*t == "enter_dim") {
        auto d = parse_enter_dim(m);
        if (!d) return true;
        std::vector<Edit> log;
        {
            std::lock_guard lk(mu_);
            auto it = edits_.find(d->dim);
            if (it != edits_.end()) log = it->second.snapshot();
        }
        // In pieces, each a complete "dimedits" that a receiver applies in order.
        std::vector<Frame> pieces;
        std::size_t at = 0;
        do {
            const std::size_t n = std::min(DIMEDITS_PIECE, log.size() - at);
            DimEditsMsg piece{d->dim, std::vector<Edit>(log.begin() + static_cast<std::ptrdiff_t>(at),
                                                        log.begin() + static_cast<std::ptrdiff_t>(at + n))};
            pieces.push_back(make_frame(to_json(piece)));
            at += n;
        } while (at < log.size());
        // Queued together, so that no relayed edit of that dimension slips in between.
        std::lock_guard lk(mu_);
        for (const Frame& f : pieces) c.enqueue(f);
    } else if (*t == "chat") {
        m["pid"] = p;
        Frame frame = make_frame(m);
        if (frame->size() > 4 + MAX_CHAT_BYTES) return true;
        std::lock_guard lk(mu_);
        relay_locked(frame, 0);
    } else if (*t == "mobs" || *t == "hurt" || *t == "mobhit") {
        json out;
        if (*t == "mobhit") {
            auto h = parse_mobhit(m);
            if (!h) return true;
            h->pid = p;
            h->dmg = std::min<double>(h->dmg, items::MAX_MELEE_DAMAGE);
            out = to_json(*h);
        } else {
            // Mob lists and damage to players come from the host's simulation alone: any other
            // connection, this machine's included, cannot forge them.
            if (p != host_pid_.load()) return true;
            if (*t == "mobs") {
                auto mobs = parse_mobs(m);
                if (!mobs) return true;
                mobs->pid = p;
                out = to_json(*mobs);
            } else {
                auto h = parse_hurt(m);  // keeps the target's pid
                if (!h) return true;
                out = to_json(*h);
            }
        }
        Frame frame = make_frame(out);
        std::lock_guard lk(mu_);
        relay_locked(frame, p);
    }
    // Every other type ("welcome", "join", "leave", "dimedits" from a peer, unknown types) is dropped.
    return true;
}

bool Server::handle_edit(Conn& c, const json& m) {
    for (const char* key : {"x", "y", "z", "bid"})
        if (!m.contains(key)) return false;
    if (!throttle(c, c.edits, 1.0)) return false;
    auto e = parse_edit(m);
    if (!e) return true;
    e->pid = c.pid;
    Frame frame = make_frame(to_json(*e));
    std::lock_guard lk(mu_);
    auto it = edits_.find(e->dim);
    if (it == edits_.end()) {
        if (edits_.size() >= MAX_DIMENSIONS) return true;
        it = edits_.emplace(e->dim, EditLog{}).first;
    }
    // A new cell past the limit is neither logged nor relayed, so every peer and every later
    // welcome still agree.
    EditLog& log = it->second;
    const bool known = log.has_cell(e->edit);
    if (!log.add(e->edit, log_cells_ < limits_.max_log_cells)) return true;
    if (!known) ++log_cells_;
    // Logged and queued in one step: every peer gets the edits in log order, and a newcomer
    // gets each one exactly once, inside its welcome or after it.
    relay_locked(frame, c.pid);
    return true;
}

std::vector<Edit> Server::edit_log(std::string_view dim) const {
    std::lock_guard lk(mu_);
    auto it = edits_.find(dim);
    return it == edits_.end() ? std::vector<Edit>{} : it->second.snapshot();
}

std::size_t Server::open_connections() const {
    std::lock_guard lk(mu_);
    return open_.size();
}

std::size_t Server::log_cells() const {
    std::lock_guard lk(mu_);
    return log_cells_;
}

template <class F>
auto Server::with_conn(int pid, F read) const -> decltype(read(std::declval<Conn&>())) {
    std::shared_ptr<Conn> c;
    {
        std::lock_guard lk(mu_);
        auto it = open_.find(pid);
        if (it == open_.end()) return {};
        c = it->second;
    }
    std::lock_guard cl(c->mu);
    return read(*c);
}

std::uint64_t Server::frames_queued(int pid) const {
    return with_conn(pid, [](const Conn& c) { return c.queued; });
}

std::uint64_t Server::frames_handled(int pid) const {
    return with_conn(pid, [](const Conn& c) { return c.handled.load(); });
}

std::size_t Server::backlog(int pid) const {
    return with_conn(pid, [](const Conn& c) { return c.backlog; });
}

std::vector<std::string> Server::dimensions() const {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& [name, log] : edits_) out.push_back(name);
    return out;
}

std::vector<int> Server::client_ids() const {
    std::lock_guard lk(mu_);
    std::vector<int> out;
    for (const auto& [pid, c] : clients_) out.push_back(pid);
    return out;
}

std::map<int, StateMsg> Server::states() const {
    std::lock_guard lk(mu_);
    return states_;
}

}  // namespace tv::net
