#include "net/client.hpp"

#include "net/socket_util.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

namespace tv::net {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds to_ms(double seconds) {
    if (!(seconds > 0.0)) return std::chrono::milliseconds(1);
    double ms = std::min(seconds * 1000.0, 86'400'000.0);
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(ms)));
}

// Connects one address before the deadline; the connected socket or -1 with `err` set.
int connect_one(const addrinfo& ai, Clock::time_point deadline, int& err) {
    int fd = ::socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    sock::prepare(fd);
    sock::set_nonblocking(fd, true);
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        sock::set_nonblocking(fd, false);
        return fd;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        err = errno;
        sock::close_quietly(fd);
        return -1;
    }
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            err = ETIMEDOUT;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1'000'000'000)));
        if (r < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (r == 0) {
            err = ETIMEDOUT;
            break;
        }
        int so = 0;
        socklen_t len = sizeof so;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len) < 0) so = errno;
        if (so != 0) {
            err = so;
            break;
        }
        sock::set_nonblocking(fd, false);
        return fd;
    }
    sock::close_quietly(fd);
    return -1;
}

using AddressList = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// The addresses of `host`, or the lookup's error code.
struct Lookup {
    AddressList list{nullptr, &::freeaddrinfo};
    int rc = 0;
    int sys_errno = 0;
};

Lookup look_up(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    Lookup out;
    out.rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    out.sys_errno = errno;
    out.list.reset(found);
    return out;
}

// A numeric address is read at once; a name is looked up on a thread of its own, and waiting for
// it ends at the deadline (the lookup itself cannot be cut short: its thread finishes alone).
Lookup look_up_before(const std::string& host, const std::string& service, Clock::time_point deadline) {
    Lookup numeric = look_up(host, service, AI_NUMERICHOST);
    if (numeric.rc != EAI_NONAME) return numeric;
    auto task = std::make_shared<std::packaged_task<Lookup()>>([host, service] { return look_up(host, service, 0); });
    std::future<Lookup> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_until(deadline) != std::future_status::ready) throw NetError("timed out looking up " + host);
    return result.get();
}

int connect_to(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const Lookup found = look_up_before(host, std::to_string(port), deadline);
    if (found.rc != 0) {
        if (found.rc == EAI_SYSTEM) throw NetError(sock::error_text(found.sys_errno));
        throw NetError(::gai_strerror(found.rc));
    }
    int err = ETIMEDOUT;
    for (const addrinfo* ai = found.list.get(); ai; ai = ai->ai_next) {
        int fd = connect_one(*ai, deadline, err);
        if (fd >= 0) return fd;
        if (Clock::now() >= deadline) break;
    }
    throw NetError(sock::error_text(err));
}

}  // namespace

Client::Client(const std::string& host, std::uint16_t port, double timeout) {
    auto wait = to_ms(timeout);
    fd_ = connect_to(host, port, wait);
    try {
        ReadTimeout to{std::nullopt, Clock::now() + wait};
        auto first = recv_msg(fd_, MAX_WELCOME_FRAME, to);
        received_.store(1);
        if (!first || message_type(*first) != "welcome") throw NetError("no welcome from server");
        auto w = parse_welcome(*first);
        if (!w) throw NetError("bad welcome from server");
        welcome_ = std::move(*w);
        sock::set_send_timeout(fd_, SEND_TIMEOUT);
        running_.store(true);
        alive_.store(true);
        reader_ = std::thread([this] { reader(); });
    } catch (const std::system_error& e) {
        sock::close_quietly(fd_);
        throw NetError(e.what());
    } catch (...) {
        sock::close_quietly(fd_);
        throw;
    }
}

Client::~Client() { close(); }

void Client::reader() {
    while (running_.load()) {
        std::optional<json> m;
        try {
            m = recv_msg(fd_, MAX_SERVER_FRAME);
        } catch (...) {
            break;  // a socket error or an undecodable message ends the stream
        }
        if (!m) break;
        auto msg = parse_server_message(*m);
        if (!msg) {
            dropped_.fetch_add(1);
        } else if (!inbox_.push(std::move(*msg))) {
            break;  // closed
        }
        received_.fetch_add(1);
    }
    alive_.store(false);
}

void Client::send(const json& obj) {
    std::lock_guard lk(send_mu_);
    if (closed_ || !alive_.load()) return;
    try {
        write_all(fd_, encode_frame(obj));
        sent_.fetch_add(1);
    } catch (...) {
        // Part of the frame may have gone out: the stream is unusable from here on.
        alive_.store(false);
        sock::shutdown_quietly(fd_);
    }
}

std::vector<ServerMessage> Client::poll() { return inbox_.take(); }

void Client::close() {
    running_.store(false);
    inbox_.close();
    {
        std::lock_guard lk(send_mu_);
        if (!closed_) sock::shutdown_quietly(fd_);
    }
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    std::lock_guard lk(send_mu_);
    if (!closed_) {
        closed_ = true;
        sock::close_quietly(fd_);
    }
    alive_.store(false);
}

}  // namespace tv::net
