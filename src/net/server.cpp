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
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>

namespace tv::net {

using Frame = std::shared_ptr<const std::string>;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A throttled reader naps this long at most before it looks at `running` again.
constexpr auto THROTTLE_NAP = 20ms;

// The longest edit entry as text, with its separating comma: [-30000000,127,-30000000,255],
constexpr std::size_t ENTRY_TEXT = 30;

Frame make_frame(const json& m) { return std::make_shared<const std::string>(encode_frame(m)); }

bool timed_out(const NetError& e) { return std::string_view(e.what()) == "timed out"; }

std::int64_t now_ticks() { return Clock::now().time_since_epoch().count(); }

// Edits as a JSON array of [x, y, z, bid] entries, as edit_entry() would write them.
void append_edits(std::string& out, const Edit* first, const Edit* last) {
    out += '[';
    char buf[16];
    for (const Edit* e = first; e != last; ++e) {
        if (e != first) out += ',';
        out += '[';
        const int v[4] = {e->x, e->y, e->z, e->bid};
        for (int i = 0; i < 4; ++i) {
            if (i) out += ',';
            auto r = std::to_chars(buf, buf + sizeof buf, v[i]);
            out.append(buf, r.ptr);
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

// One copy of a dimension's edit log at one version, encoded once and shared by every connection
// it is queued for: a welcome's "edits" array, or the whole log as "dimedits" frames in pieces.
// The thread that made it encodes it outside the server's lock; until then writers that reach it
// wait. Immutable once ready.
struct Server::LogCopy {
    enum State { encoding, ready, failed };

    LogCopy(bool welcome_, std::string dim_, std::uint64_t version_, std::uint64_t serial_, std::vector<Edit> edits_)
        : welcome(welcome_),
          dim(std::move(dim_)),
          version(version_),
          serial(serial_),
          frames(welcome_ ? 1 : std::max<std::size_t>(1, (edits_.size() + DIMEDITS_PIECE - 1) / DIMEDITS_PIECE)),
          edits(std::move(edits_)),
          bytes(log_copy_estimate(edits.size())) {}

    void encode() {
        if (welcome) {
            text.reserve(edits.size() * ENTRY_TEXT + 2);
            append_edits(text, edits.data(), edits.data() + edits.size());
        } else {
            const std::string head = "{\"t\":\"dimedits\",\"dim\":" + json(dim).dump() + ",\"edits\":";
            std::size_t at = 0;
            do {
                const std::size_t n = std::min(DIMEDITS_PIECE, edits.size() - at);
                std::string body = head;
                body.reserve(head.size() + n * ENTRY_TEXT + 3);
                append_edits(body, edits.data() + at, edits.data() + at + n);
                body += '}';
                pieces.push_back(encode_header(static_cast<std::uint32_t>(body.size())) + body);
                at += n;
            } while (at < edits.size());
        }
        std::vector<Edit>().swap(edits);
        std::size_t size = text.size();
        for (const std::string& p : pieces) size += p.size();
        bytes.store(size);
    }

    const bool welcome;
    const std::string dim;
    const std::uint64_t version;  // of the log it copies
    const std::uint64_t serial;   // older copies have smaller ones
    const std::size_t frames;    // frames it makes on the wire
    std::vector<Edit> edits;     // the log as copied; only its encoder touches it
    std::atomic<std::size_t> bytes;
    std::atomic<State> state{encoding};
    std::string text;                 // a welcome's edits array
    std::vector<std::string> pieces;  // whole "dimedits" frames
};

// A copy of a log that this thread has just made: encoded as soon as the server's lock is
// released, and however the thread leaves that step, so that no writer waits for it for ever.
struct Server::CopyToEncode {
    explicit CopyToEncode(Server& s) : server(s) {}
    ~CopyToEncode() { encode(); }
    CopyToEncode(const CopyToEncode&) = delete;
    CopyToEncode& operator=(const CopyToEncode&) = delete;
    void encode() {
        if (!copy) return;
        server.finish_copy(*copy);
        copy.reset();
    }
    Server& server;
    std::shared_ptr<LogCopy> copy;
};

// The server's lock, held for one step that copies a log and queues the copy. Leaving the step
// releases the lock and only then calls the copy-step hook, when one is set: anything after the
// step's scope comes after the hook.
struct Server::CopyStep {
    CopyStep(Server& s, int pid_) : server(s), pid(pid_), lock(s.mu_) {}
    ~CopyStep() {
        std::function<void(int)> hook;
        if (server.copy_step_hook_) hook = server.copy_step_hook_;
        lock.unlock();
        if (hook) hook(pid);
    }
    CopyStep(const CopyStep&) = delete;
    CopyStep& operator=(const CopyStep&) = delete;
    Server& server;
    const int pid;
    std::unique_lock<std::mutex> lock;
};

// A token bucket: `burst` tokens at most, `rate` more per second. Used by one reader thread only.
struct Server::Bucket {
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
    // Ended by the server to make room; set under the server's lock.
    std::atomic<bool> let_go{false};
    std::atomic<std::int64_t> last_heard{now_ticks()};  // when the peer's last frame was read
    std::atomic<std::uint64_t> handled{0};  // frames read from the peer and dealt with

    std::mutex mu;  // guards the fields below
    std::condition_variable cv;
    // A relayed frame, the head of a welcome (its edits come from `copy`), or "dimedits" (from
    // `copy` alone).
    struct Item {
        Frame frame;
        std::shared_ptr<const LogCopy> copy;
    };
    std::deque<Item> queue;
    std::vector<const LogCopy*> holding;  // the copies in `queue` or being written
    std::size_t backlog = 0;    // bytes of relayed frames waiting
    std::uint64_t queued = 0;   // frames ever queued, the welcome included
    bool ending = false;
    std::thread writer;

    // Appends a relayed frame without waiting for the network. A peer too far behind is cut off.
    void enqueue(const Frame& f) {
        std::lock_guard lk(mu);
        if (ending) return;
        if (backlog + f->size() > max_backlog) {
            end_locked();
            return;
        }
        backlog += f->size();
        ++queued;
        queue.push_back(Item{f, nullptr});
        cv.notify_all();
    }

    // Appends a log copy, after a welcome's `head` when there is one.
    void enqueue_copy(const std::shared_ptr<const LogCopy>& copy, Frame head) {
        std::lock_guard lk(mu);
        if (ending) return;
        queued += copy->frames;
        holding.push_back(copy.get());
        queue.push_back(Item{std::move(head), copy});
        cv.notify_all();
    }

    // Stops the writer and wakes the reader; the connection's own thread then cleans up.
    void end_locked() {
        ending = true;
        queue.clear();
        holding.clear();
        backlog = 0;
        sock::shutdown_quietly(fd);
        cv.notify_all();
    }

    static bool writable(const Item& item) { return !item.copy || item.copy->state.load() != LogCopy::encoding; }

    void write_item(const Item& item) {
        if (!item.copy) {
            write_all(fd, *item.frame);
        } else if (item.copy->welcome) {
            const std::string& text = item.copy->text;
            const std::size_t body = item.frame->size() + text.size() + 1;
            if (body > std::numeric_limits<std::uint32_t>::max()) throw FrameError("message too large to send");
            write_all(fd, encode_header(static_cast<std::uint32_t>(body)) + *item.frame);
            write_all(fd, text);
            write_all(fd, "}");
        } else {
            for (const std::string& piece : item.copy->pieces) write_all(fd, piece);
        }
    }

    void write_loop() {
        for (;;) {
            Item item;
            {
                std::unique_lock lk(mu);
                cv.wait(lk, [&] { return ending || (!queue.empty() && writable(queue.front())); });
                if (ending) return;
                item = std::move(queue.front());
                queue.pop_front();
                if (item.copy && item.copy->state.load() == LogCopy::failed) {
                    end_locked();
                    return;
                }
            }
            try {
                write_item(item);
            } catch (const NetError&) {
                std::lock_guard lk(mu);
                end_locked();
                return;
            }
            std::lock_guard lk(mu);
            if (ending) continue;
            if (!item.copy) {
                backlog -= item.frame->size();
            } else {
                auto it = std::find(holding.begin(), holding.end(), item.copy.get());
                if (it != holding.end()) holding.erase(it);
                cv.notify_all();  // a reader may wait for room for another copy
            }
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
        auto from_here = per_address_.find(address);
        const std::size_t here = from_here == per_address_.end() ? 0 : from_here->second;
        // Connections let go still count until their threads end; past every place twice over
        // (players and pending ones), new ones wait for them.
        const std::size_t most_open = MAX_CONNECTIONS + 2 * limits_.max_pending;
        if (!running_.load() || here >= limits_.max_per_address || open_.size() >= most_open) {
            sock::close_quietly(fd);
            return;
        }
        // Pending connections are those that have not become players: a flood of idle ones
        // fills only the pending places, never the players'. When they are all taken, the
        // newcomer replaces the longest-waiting one of the address that holds the most, if that
        // address holds more than the newcomer's own; so one address, or a few, cannot keep a
        // game from another out.
        std::size_t pending = 0;
        std::map<std::uint32_t, std::vector<Conn*>> by_address;  // oldest first
        for (const auto& [pid, o] : open_) {
            if (o->player || o->let_go.load() || pid == host_pid_.load()) continue;
            ++pending;
            by_address[o->address].push_back(o.get());
        }
        if (pending >= limits_.max_pending) {
            const std::vector<Conn*>* most = nullptr;
            for (const auto& [addr, conns] : by_address)
                if (!most || conns.size() > most->size() || (conns.size() == most->size() && conns.front()->pid < most->front()->pid))
                    most = &conns;
            const std::size_t mine = by_address.count(address) ? by_address[address].size() : 0;
            if (!most || most->size() <= mine) {
                sock::close_quietly(fd);
                return;
            }
            let_go_locked(*most->front());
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
        bool registered = false;
        CopyToEncode fresh(*this);
        {
            CopyStep step(*this, p);
            if (running_.load() && !c->let_go.load()) {
                // The welcome's own fields; its edits come from the overworld log's shared copy.
                Welcome w;
                w.pid = p;
                w.seed = seed_;
                w.spawn = spawn_;
                for (const auto& [pid, st] : states_) w.players.push_back(st);
                json head = to_json(w);
                head.erase("edits");
                std::string text = encode_body(head);
                text.pop_back();  // the closing brace: the edits and a new one follow
                text += ",\"edits\":";
                if (auto copy = log_copy_locked(*c, OVERWORLD, true, fresh.copy)) {
                    c->enqueue_copy(copy, std::make_shared<const std::string>(std::move(text)));
                    // From here on relays queue up behind the welcome, which is written first.
                    clients_[p] = c;
                    registered = true;
                }
            }
        }
        fresh.encode();
        if (registered) {
            Frame join = make_frame(to_json(JoinMsg{p}));
            {
                std::lock_guard lk(mu_);
                if (!c->let_go.load()) relay_locked(join, p);
            }
            // Until its first "state" a connection reads against a deadline; the host's own is
            // exempt, since the controller may name it only after the deadline started.
            const auto deadline = Clock::now() + limits_.first_state;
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
                if (!m || c->let_go.load()) break;
                c->last_heard.store(now_ticks());
                if (!handle(*c, *m)) break;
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
        if (c.let_go.load()) return false;
        if (!c.player) {
            if (!seat_locked(c)) return false;
            c.player = true;
        }
        states_[p] = *s;
        relay_locked(frame, p);
    } else if (*t == "enter_dim") {
        return handle_enter_dim(c, m);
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
    if (c.let_go.load()) return false;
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

bool Server::handle_enter_dim(Conn& c, const json& m) {
    auto d = parse_enter_dim(m);
    if (!d) return true;
    // A peer asking for more copies than it reads waits, as a throttled one does.
    {
        std::unique_lock lk(c.mu);
        c.cv.wait(lk, [&] { return c.ending || c.holding.size() < MAX_COPIES_PER_PEER; });
        if (c.ending) return false;
    }
    CopyToEncode fresh(*this);
    bool queued = false;
    {
        CopyStep step(*this, c.pid);
        if (!c.let_go.load()) {
            // Copied and queued in one step under the lock that orders the edit logs: an edit
            // logged after the copy is queued for this peer after it, never before it, so the
            // copy can never undo it.
            if (auto copy = log_copy_locked(c, d->dim, false, fresh.copy)) {
                c.enqueue_copy(copy, nullptr);
                queued = true;
            }
        }
    }
    fresh.encode();
    return queued;
}

std::shared_ptr<Server::LogCopy> Server::log_copy_locked(Conn& c, std::string_view dim, bool welcome,
                                                         std::shared_ptr<LogCopy>& fresh) {
    auto log = edits_.find(dim);
    std::weak_ptr<LogCopy>* latest = nullptr;
    if (log != edits_.end()) {
        latest = &copies_[{std::string(dim), welcome}];
        auto shared = latest->lock();
        if (shared && shared->version == log->second.version() && shared->state.load() != LogCopy::failed)
            return shared;
    }
    const std::size_t cells = log == edits_.end() ? 0 : log->second.cells();
    if (!room_for_copy_locked(c, log_copy_estimate(cells))) return nullptr;
    if (log == edits_.end()) {
        fresh = std::make_shared<LogCopy>(welcome, std::string(dim), 0, next_copy_serial_++, std::vector<Edit>{});
    } else {
        fresh = std::make_shared<LogCopy>(welcome, std::string(dim), log->second.version(), next_copy_serial_++,
                                          log->second.snapshot());
        *latest = fresh;
    }
    return fresh;
}

bool Server::room_for_copy_locked(Conn& c, std::size_t bytes) {
    for (;;) {
        std::map<const LogCopy*, std::size_t> held;
        Conn* slowest = nullptr;
        std::uint64_t oldest = 0;
        for (const auto& [pid, o] : open_) {
            std::lock_guard cl(o->mu);
            if (o->ending) continue;
            for (const LogCopy* copy : o->holding) {
                held.emplace(copy, copy->bytes.load());
                if (!slowest || copy->serial < oldest) {
                    slowest = o.get();
                    oldest = copy->serial;
                }
            }
        }
        std::size_t total = 0;
        for (const auto& [copy, size] : held) total += size;
        if (total + bytes <= limits_.max_log_copies || !slowest) return true;
        // The connection still holding the oldest copy is the slowest reader: let it go.
        let_go_locked(*slowest);
        if (slowest == &c) return false;
    }
}

void Server::set_copy_step_hook(std::function<void(int pid)> hook) {
    std::lock_guard lk(mu_);
    copy_step_hook_ = std::move(hook);
}

void Server::finish_copy(LogCopy& copy) {
    try {
        copy.encode();
        copy.state.store(LogCopy::ready);
    } catch (...) {
        copy.state.store(LogCopy::failed);  // its writers end their connections
    }
    std::lock_guard lk(mu_);
    for (const auto& [pid, o] : open_) {
        std::lock_guard cl(o->mu);
        o->cv.notify_all();
    }
}

bool Server::seat_locked(Conn& c) {
    if (states_.size() < MAX_CONNECTIONS) return true;
    Conn* quietest = nullptr;
    std::int64_t heard = 0;
    for (const auto& [pid, st] : states_) {
        auto it = clients_.find(pid);
        if (it == clients_.end() || pid == host_pid_.load() || pid == c.pid) continue;
        const std::int64_t t = it->second->last_heard.load();
        if (!quietest || t < heard) {
            quietest = it->second.get();
            heard = t;
        }
    }
    if (!quietest || Clock::now() - Clock::time_point(Clock::duration(heard)) < limits_.silence_limit) return false;
    let_go_locked(*quietest);
    return true;
}

void Server::let_go_locked(Conn& c) {
    c.let_go.store(true);
    clients_.erase(c.pid);
    states_.erase(c.pid);
    std::lock_guard cl(c.mu);
    c.end_locked();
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

std::size_t Server::log_copy_estimate(std::size_t cells) {
    // Each "dimedits" piece adds its header and the fields around its edits.
    return cells * (sizeof(Edit) + ENTRY_TEXT) + (cells / DIMEDITS_PIECE + 1) * 64 + 64;
}

std::size_t Server::log_copy_bytes() const {
    std::lock_guard lk(mu_);
    std::map<const LogCopy*, std::size_t> held;
    for (const auto& [pid, c] : open_) {
        std::lock_guard cl(c->mu);
        for (const LogCopy* copy : c->holding) held.emplace(copy, copy->bytes.load());
    }
    std::size_t total = 0;
    for (const auto& [copy, size] : held) total += size;
    return total;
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
