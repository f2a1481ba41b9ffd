#pragma once
// One game's connection to a relay server. The constructor connects and waits for the welcome;
// afterwards a reader thread checks every incoming message and puts the valid ones into a bounded
// inbox that the main thread empties once a frame with poll(). Sends come from the main thread.

#include "net/inbox.hpp"
#include "net/messages.hpp"
#include "net/protocol.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv::net {

class Client {
public:
    // A write that cannot hand data to the server for this long ends the connection.
    static constexpr std::chrono::seconds SEND_TIMEOUT{5};
    // A server that has gone without closing the connection (its machine off, its cable out) is
    // noticed by the system within about this long, whether or not we are sending: data we sent
    // that stays unacknowledged this long, or an idle connection whose probes go unanswered this
    // long, ends it. A paused host still answers (its relay runs), however quiet it is.
    static constexpr std::chrono::seconds LOST_AFTER{5};

    // Connects to host:port (an address or a name), waiting at most `timeout` seconds for the
    // connection and then at most `timeout` seconds for the whole welcome, however slowly it
    // comes (both are deadlines, not waits per read; resolving a name is not bounded). The welcome
    // may be as large as MAX_WELCOME_FRAME. Throws NetError: the system's text when the connection
    // fails ("Connection refused"), "timed out", "no welcome from server" when the stream ends
    // first or the first message is something else, "bad welcome from server" when its fields are
    // unusable or it cannot be decoded ("bad welcome from server: " and the decoder's short
    // text); no text of the server's own. On failure the socket is closed and no thread is left
    // running.
    explicit Client(const std::string& host, std::uint16_t port = PORT, double timeout = 5.0);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Frames and sends one message. A failure drops it and ends the connection (alive() turns
    // false); nothing is thrown. Once the connection has ended, messages are dropped at once.
    void send(const json& obj);

    // Every message received since the last call, in arrival order, without waiting, as the
    // inbox keeps them (see net/inbox.hpp: latest state per player, latest mob list, no chat,
    // every other message).
    std::vector<ServerMessage> poll();
    // Messages waiting in the inbox now.
    std::size_t waiting() const { return inbox_.size(); }
    // Frames read from the server so far, the welcome included.
    std::uint64_t frames_received() const { return received_.load(); }
    // Frames handed whole to the connection so far.
    std::uint64_t frames_sent() const { return sent_.load(); }

    // Ends the connection and waits for the reader thread. Safe to call more than once.
    void close();

    const Welcome& welcome() const { return welcome_; }
    int pid() const { return welcome_.pid; }
    std::int64_t seed() const { return welcome_.seed; }
    const std::array<double, 3>& spawn() const { return welcome_.spawn; }

    bool running() const { return running_.load(); }
    // False once the reader has stopped or a send has failed.
    bool alive() const { return alive_.load(); }
    // Why the connection ended, once alive() is false: "closed by the server", "Connection timed
    // out" (the server went silent, see LOST_AFTER), the system's text ("Connection reset by
    // peer"), "bad message from server", "could not send: " and why (a send that failed first) or
    // "closed here"; empty while it lasts. The first reason stays: nothing after the end changes it.
    std::string end_reason() const;
    // Messages the reader threw away as unknown or invalid.
    std::size_t dropped() const { return dropped_.load(); }

private:
    void reader();
    // Records why the connection ended (the first reason wins) and marks it ended.
    void end(std::string reason);

    int fd_ = -1;
    Welcome welcome_;
    std::atomic<bool> running_{false};
    std::atomic<bool> alive_{false};
    std::atomic<std::size_t> dropped_{0};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> sent_{0};
    MessageInbox inbox_;
    std::mutex send_mu_;
    bool closed_ = false;  // guarded by send_mu_
    mutable std::mutex end_mu_;
    std::string end_reason_;  // guarded by end_mu_
    std::thread reader_;
};

}  // namespace tv::net
