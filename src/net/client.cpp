/*
 * Opens a TCP connection to a relay server under one deadline, reads and checks the welcome, then
 * runs a reader thread that decodes frames into the inbox until the stream ends or close() is
 * called. connect_to resolves the host, handling numeric addresses at once and names on a detached
 * thread, then tries each address in turn with a non-blocking connect. send holds send_mu_ so
 * frames do not interleave, and it shares closed_ with close so the descriptor is not written
 * after being closed. Every ending goes through end, which stores the first reason under end_mu_
 * before clearing alive_.
 */
#include "net/client.hpp"

#include "net/socket_util.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// Zero, negative and NaN timeouts all become 1 ms, and large ones are capped at one day. For
// example, 5.0 gives 5000 ms, and 0.0004 rounds to 0 and is raised to 1.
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
    // The connect is made non-blocking so the poll loop below can stop it at the deadline; the
    // socket is set back to blocking for the reader.
    sock::set_nonblocking(fd, true);
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        sock::set_nonblocking(fd, false);
        return fd;
    }
    // EINTR is treated like EINPROGRESS because an interrupted connect goes on in the background,
    // and its result is read through poll and SO_ERROR.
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
        // The wait is limited to what is left of the deadline, capped so the count fits poll's int
        // argument.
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
        // Writability alone does not mean success. SO_ERROR holds the connect's real result, for
        // example ECONNREFUSED.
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

// A server that has gone silent ends the connection after about `lost`: unacknowledged data
// waits no longer, and an idle connection is probed every second from then on. Options the
// system lacks are left at its defaults.
void watch_for_silence(int fd, std::chrono::seconds lost) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    // For LOST_AFTER = 5 s this gives 2 s of idle time, then 3 probes one second apart, so a
    // silent peer is dropped after about 5 s. TCP_USER_TIMEOUT applies the same 5000 ms limit to
    // data left unacknowledged.
    const int idle = static_cast<int>(std::max<long long>(1, lost.count() / 2));
    const int interval = 1;
    const int probes = static_cast<int>(std::max<long long>(1, lost.count() - idle));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
#ifdef TCP_USER_TIMEOUT
    const unsigned int ms = static_cast<unsigned int>(std::chrono::milliseconds(lost).count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
#endif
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
    // errno is saved at once because, when the lookup reports EAI_SYSTEM, errno holds the cause,
    // and later calls could overwrite it.
    out.sys_errno = errno;
    out.list.reset(found);
    return out;
}

// A numeric address is read at once; a name is looked up on a thread of its own, and waiting for
// it ends at the deadline (the lookup itself cannot be cut short: its thread finishes alone).
Lookup look_up_before(const std::string& host, const std::string& service, Clock::time_point deadline) {
    Lookup numeric = look_up(host, service, AI_NUMERICHOST);
    // EAI_NONAME from the numeric-only lookup means the host is not an address literal. Any other
    // result, success or failure, is final.
    if (numeric.rc != EAI_NONAME) return numeric;
    // The task is held by a shared_ptr that the thread copies, so it stays alive after a timeout
    // abandons the future.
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
    // err starts as ETIMEDOUT, so the message is a timeout unless some address failed for another
    // reason. Each failed address overwrites err, so only the last error is reported.
    int err = ETIMEDOUT;
    for (const addrinfo* ai = found.list.get(); ai; ai = ai->ai_next) {
        int fd = connect_one(*ai, deadline, err);
        if (fd >= 0) return fd;
        // The deadline covers all addresses together, not each one separately.
        if (Clock::now() >= deadline) break;
    }
    throw NetError(sock::error_text(err));
}

}  // namespace

Client::Client(const std::string& host, std::uint16_t port, double timeout) {
    // The same duration bounds the connect and, separately, the whole welcome read.
    auto wait = to_ms(timeout);
    fd_ = connect_to(host, port, wait);
    try {
        watch_for_silence(fd_, LOST_AFTER);
        // The ReadTimeout's deadline is counted from when the connection is made.
        ReadTimeout to{std::nullopt, Clock::now() + wait};
        std::optional<json> first;
        try {
            first = recv_msg(fd_, MAX_WELCOME_FRAME, to);
        } catch (const FrameError& e) {
            throw FrameError(std::string("bad welcome from server: ") + e.what());
        }
        // The welcome counts as the first received frame even if it then proves unusable.
        received_.store(1);
        if (!first || message_type(*first) != "welcome") throw NetError("no welcome from server");
        auto w = parse_welcome(*first);
        if (!w) throw NetError("bad welcome from server");
        welcome_ = std::move(*w);
        sock::set_send_timeout(fd_, SEND_TIMEOUT);
        // Both flags are set before the reader starts, because the reader loops only while
        // running_ is true.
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
    std::string why = "closed here";
    while (running_.load()) {
        std::optional<json> m;
        try {
            m = recv_msg(fd_, MAX_SERVER_FRAME);
        } catch (const FrameError&) {
            // The framing is lost after a bad frame, so reading goes no further.
            why = "bad message from server";  // the stream cannot be trusted past it
            break;
        } catch (const NetError& e) {
            why = e.what();  // the system's text
            break;
        } catch (...) {
            why = "could not read from server";
            break;
        }
        if (!m) {
            why = "closed by the server";
            break;
        }
        auto msg = parse_server_message(*m);
        if (!msg) {
            // A frame that decodes but is not a known valid message is counted and skipped, while
            // the connection stays up.
            dropped_.fetch_add(1);
        } else if (!inbox_.push(std::move(*msg))) {
            // The push fails only once close() has closed the inbox, so the reader stops.
            break;  // closed
        }
        // The frame count includes frames that were dropped.
        received_.fetch_add(1);
    }
    // A close() from our side wakes the read as an error or an end of stream: that is no loss.
    end(running_.load() ? why : "closed here");
}

void Client::end(std::string reason) {
    {
        std::lock_guard lk(end_mu_);
        // Only the first reason is kept; later calls, such as close() after a failed send, leave
        // it unchanged.
        if (end_reason_.empty()) end_reason_ = excerpt(reason);
    }
    // alive_ is cleared after the reason is stored, so end_reason, which checks alive_ first,
    // never sees a finished connection with an empty reason.
    alive_.store(false);
}

std::string Client::end_reason() const {
    if (alive_.load()) return {};
    std::lock_guard lk(end_mu_);
    return end_reason_;
}

void Client::send(const json& obj) {
    std::lock_guard lk(send_mu_);
    // closed_ stops writes to a descriptor number that close() has already released and the system
    // may have reused.
    if (closed_ || !alive_.load()) return;
    try {
        write_all(fd_, encode_frame(obj));
        sent_.fetch_add(1);
    } catch (const NetError& e) {
        // Part of the frame may have gone out: the stream is unusable from here on.
        end(std::string("could not send: ") + e.what());
        // A shutdown rather than a close wakes the reader with an error while keeping fd_ valid
        // until close() runs.
        sock::shutdown_quietly(fd_);
    } catch (...) {
        end("could not send");
        sock::shutdown_quietly(fd_);
    }
}

std::vector<ServerMessage> Client::poll() { return inbox_.take(); }

void Client::close() {
    // running_ is cleared first so the reader reports "closed here" instead of the error caused by
    // the shutdown below.
    running_.store(false);
    inbox_.close();
    {
        std::lock_guard lk(send_mu_);
        // The shutdown unblocks a reader waiting in recv; without it, the join below could wait
        // forever.
        if (!closed_) sock::shutdown_quietly(fd_);
    }
    // The reader may reach close() through its own path, and joining its own thread would fail, so
    // that case is skipped.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    std::lock_guard lk(send_mu_);
    if (!closed_) {
        // The descriptor is released only after the reader has stopped using it, and only once
        // across repeated calls.
        closed_ = true;
        sock::close_quietly(fd_);
    }
    // If nothing has ended the connection before, the reason recorded is "closed here".
    end("closed here");
}

}  // namespace tv::net
