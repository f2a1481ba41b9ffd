#include "net/server.hpp"

#include "net/socket_util.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv::net {

// One accepted connection. Its socket is closed only by its own thread, and only under the send
// lock, so a relaying thread that still holds the connection never writes to a reused number.
struct Server::Conn {
    Conn(int fd_, int pid_, bool host_) : fd(fd_), pid(pid_), from_this_machine(host_) {}

    const int fd;
    const int pid;
    // The host's own game connects over the loopback address; peers on other machines never do.
    const bool from_this_machine;

    std::mutex send_mu;
    bool closed = false;  // guarded by send_mu

    // Writes one whole frame while the caller holds send_mu. A failed or stalled write leaves the
    // stream unusable, so the socket is shut down; the connection's own thread then cleans up.
    bool write_locked(const std::string& frame) {
        if (closed) return false;
        try {
            write_all(fd, frame);
            return true;
        } catch (const NetError&) {
            sock::shutdown_quietly(fd);
            return false;
        }
    }

    bool send(const std::string& frame) {
        std::lock_guard lk(send_mu);
        return write_locked(frame);
    }

    void close_socket() {
        std::lock_guard lk(send_mu);
        if (closed) return;
        closed = true;
        sock::close_quietly(fd);
    }
};

namespace {

[[noreturn]] void fail(int fd, int err) {
    sock::close_quietly(fd);
    throw NetError(sock::error_text(err));
}

}  // namespace

Server::Server(std::int64_t seed, std::array<double, 3> spawn, std::uint16_t port) : seed_(seed), spawn_(spawn) {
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
            for (auto& [pid, c] : open_) sock::shutdown_quietly(c->fd);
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
        bool local = peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
        start_connection(fd, local);
        reap_workers(false);
    }
}

void Server::start_connection(int fd, bool from_this_machine) {
    sock::prepare(fd);
    sock::set_nonblocking(fd, false);
    sock::set_send_timeout(fd, SEND_TIMEOUT);
    std::shared_ptr<Conn> c;
    {
        std::lock_guard lk(mu_);
        if (!running_.load() || open_.size() >= MAX_CONNECTIONS) {
            sock::close_quietly(fd);
            return;
        }
        c = std::make_shared<Conn>(fd, next_pid_++, from_this_machine);
        open_[c->pid] = c;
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
            open_.erase(c->pid);
        }
        c->close_socket();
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

std::vector<std::shared_ptr<Server::Conn>> Server::targets_locked(int except_pid) const {
    std::vector<std::shared_ptr<Conn>> out;
    out.reserve(clients_.size());
    for (const auto& [pid, c] : clients_)
        if (pid != except_pid) out.push_back(c);
    return out;
}

void Server::deliver(const std::vector<std::shared_ptr<Conn>>& targets, const std::string& frame) {
    for (const auto& t : targets) t->send(frame);
}

void Server::serve(const std::shared_ptr<Conn>& c) {
    const int p = c->pid;
    try {
        // The send lock is taken before the connection becomes visible to relays and kept until
        // its welcome is written: whatever is relayed after the snapshot follows the welcome.
        std::unique_lock send_lk(c->send_mu);
        Welcome w;
        bool registered = false;
        {
            std::lock_guard lk(mu_);
            if (running_.load()) {
                w.pid = p;
                w.seed = seed_;
                w.spawn = spawn_;
                w.edits = edits_.find(OVERWORLD)->second;
                for (const auto& [pid, st] : states_) w.players.push_back(st);
                clients_[p] = c;
                registered = true;
            }
        }
        bool ok = registered && c->write_locked(encode_frame(to_json(w)));
        send_lk.unlock();
        if (ok) {
            std::string join = encode_frame(to_json(JoinMsg{p}));
            std::vector<std::shared_ptr<Conn>> targets;
            {
                std::lock_guard lk(mu_);
                targets = targets_locked(p);
            }
            deliver(targets, join);
            while (running_.load()) {
                auto m = recv_msg(c->fd, MAX_PEER_FRAME);
                if (!m || !handle(*c, *m)) break;
            }
        }
    } catch (...) {
        // A socket error, an oversize or undecodable message: this connection ends below.
    }
    std::vector<std::shared_ptr<Conn>> targets;
    {
        std::lock_guard lk(mu_);
        clients_.erase(p);
        states_.erase(p);
        open_.erase(p);
        targets = targets_locked(0);
    }
    try {
        deliver(targets, encode_frame(to_json(LeaveMsg{p})));
    } catch (...) {
    }
    sock::shutdown_quietly(c->fd);
    c->close_socket();
}

// Handles one message from connection c. False ends the connection: the message lacks its type
// or a field its handling needs, or carries a field of the wrong kind or out of range.
bool Server::handle(Conn& c, json& m) {
    const int p = c.pid;
    auto t = message_type(m);
    if (!t) return false;
    std::vector<std::shared_ptr<Conn>> targets;

    if (*t == "state") {
        auto s = parse_state(m);
        if (!s) return false;
        s->pid = p;
        std::string frame = encode_frame(to_json(*s));
        {
            std::lock_guard lk(mu_);
            states_[p] = *s;
            targets = targets_locked(p);
        }
        deliver(targets, frame);
    } else if (*t == "edit") {
        auto e = parse_edit(m);
        if (!e) return false;
        e->pid = p;
        std::string frame = encode_frame(to_json(*e));
        {
            std::lock_guard lk(mu_);
            auto it = edits_.find(e->dim);
            if (it == edits_.end()) {
                if (edits_.size() >= MAX_DIMENSIONS) return true;
                it = edits_.emplace(e->dim, std::vector<Edit>{}).first;
            }
            // Logging and choosing the targets in one step: a newcomer gets this edit exactly
            // once, inside its welcome or relayed after it.
            it->second.push_back(e->edit);
            targets = targets_locked(p);
        }
        deliver(targets, frame);
    } else if (*t == "enter_dim") {
        auto d = parse_enter_dim(m);
        if (!d) return false;
        DimEditsMsg reply{d->dim, {}};
        {
            std::lock_guard lk(mu_);
            auto it = edits_.find(d->dim);
            if (it != edits_.end()) reply.edits = it->second;
        }
        c.send(encode_frame(to_json(reply)));
    } else if (*t == "chat") {
        m["pid"] = p;
        std::string frame = encode_frame(m);
        {
            std::lock_guard lk(mu_);
            targets = targets_locked(0);
        }
        deliver(targets, frame);
    } else if (*t == "mobs" || *t == "hurt" || *t == "mobhit") {
        json out;
        if (*t == "mobhit") {
            auto h = parse_mobhit(m);
            if (!h) return false;
            h->pid = p;
            out = to_json(*h);
        } else {
            // Mob lists and damage to players come from the host's simulation alone, and the
            // host's game is on this machine: a remote peer cannot forge them.
            if (!c.from_this_machine) return true;
            if (*t == "mobs") {
                auto mobs = parse_mobs(m);
                if (!mobs) return false;
                mobs->pid = p;
                out = to_json(*mobs);
            } else {
                auto h = parse_hurt(m);  // keeps the target's pid
                if (!h) return false;
                out = to_json(*h);
            }
        }
        std::string frame = encode_frame(out);
        {
            std::lock_guard lk(mu_);
            targets = targets_locked(p);
        }
        deliver(targets, frame);
    }
    // Every other type ("welcome", "join", "leave", "dimedits" from a peer, unknown types) is dropped.
    return true;
}

std::vector<Edit> Server::edit_log(std::string_view dim) const {
    std::lock_guard lk(mu_);
    auto it = edits_.find(dim);
    return it == edits_.end() ? std::vector<Edit>{} : it->second;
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
