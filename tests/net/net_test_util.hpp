#pragma once
// Loopback helpers for the network tests: raw sockets that speak (or break) the wire format,
// and waits with deadlines so a failing test ends instead of hanging.

#include "net/client.hpp"
#include "net/protocol.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tv::net::testing {

using namespace std::chrono_literals;

// How long a wait for something that must happen may take: far more than it needs even in a
// sanitizer build on a machine loaded many times over. Every wait returns as soon as its condition
// holds, so only a failing test waits this long.
inline constexpr std::chrono::milliseconds PATIENCE = 60000ms;
// The same for a client's connection and welcome (its time-out is in seconds).
inline constexpr double JOIN_SECONDS = 60.0;
// For a wait on a flood of thousands of frames, which takes seconds of work even on an idle
// machine in a sanitizer build.
inline constexpr std::chrono::milliseconds FLOOD_PATIENCE = 240000ms;

// Polls `cond` until it holds or `limit` passes.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = PATIENCE) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return cond();
}

// Collects a client's messages across polls.
struct Inbox {
    explicit Inbox(Client& c) : client(c) {}
    Client& client;
    std::vector<ServerMessage> got;

    // Polls until `n` messages have arrived in total (or time runs out); returns them all.
    const std::vector<ServerMessage>& wait_for(std::size_t n, std::chrono::milliseconds limit = PATIENCE) {
        eventually([&] {
            for (auto& m : client.poll()) got.push_back(std::move(m));
            return got.size() >= n;
        }, limit);
        return got;
    }
    // Polls until `cond` holds (or time runs out); returns everything seen.
    const std::vector<ServerMessage>& wait_until(const std::function<bool()>& cond,
                                                 std::chrono::milliseconds limit = PATIENCE) {
        eventually([&] {
            for (auto& m : client.poll()) got.push_back(std::move(m));
            return cond();
        }, limit);
        return got;
    }
};

template <class T>
std::vector<T> only(const std::vector<ServerMessage>& msgs) {
    std::vector<T> out;
    for (const auto& m : msgs)
        if (auto* v = std::get_if<T>(&m)) out.push_back(*v);
    return out;
}

inline sockaddr_in ipv4(const std::string& ip, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

// A bare TCP connection for sending hand-made frames.
class RawPeer {
public:
    // Connects to ip:port; with `from` set, from that local address (any of 127.0.0.0/8 is this
    // machine, so 127.0.0.2 stands for a second one).
    explicit RawPeer(std::uint16_t port, const std::string& ip = "127.0.0.1", const std::string& from = "") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!from.empty()) {
            sockaddr_in local = ipv4(from, 0);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(fd_);
                throw std::runtime_error("bind failed");
            }
        }
        sockaddr_in a = ipv4(ip, port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect failed");
        }
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int fd() const { return fd_; }
    void write(const std::string& bytes) { write_all(fd_, bytes); }
    void send(const json& m) { send_msg(fd_, m); }
    // The next message, none at the end of the stream; throws on a time-out.
    std::optional<json> read(std::chrono::milliseconds limit = PATIENCE) {
        return recv_msg(fd_, MAX_WELCOME_FRAME, ReadTimeout{limit, std::nullopt});
    }
    // True when the server ends the connection within `limit` (messages before that are skipped).
    bool sees_end(std::chrono::milliseconds limit = PATIENCE) {
        try {
            for (;;)
                if (!read(limit)) return true;
        } catch (const NetError&) {
            return false;
        }
    }

private:
    int fd_ = -1;
};

// A listening socket on a free loopback port that we drive by hand.
class RawListener {
public:
    RawListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = ipv4("127.0.0.1", 0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(fd_); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    std::uint16_t port() const { return port_; }
    int fd() const { return fd_; }
    // True when a connection is waiting to be accepted within `limit`.
    bool pending(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }
    int accept() { return ::accept(fd_, nullptr, nullptr); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace tv::net::testing
