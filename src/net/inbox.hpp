#pragma once
// A client's inbox: what its reader thread has received and the main thread has not yet taken.
// However fast a server sends and however long the game does not look, it stays bounded:
//
//   - "state": only the latest per player id is kept, in the place of the first one, and for at
//     most MAX_PLAYERS ids at once; a state of a further id is dropped (a game never shows more
//     avatars than a relay holds players).
//   - "mobs": only the latest is kept; each one is the complete list.
//   - "chat" is not kept: nothing in the game shows it.
//   - everything else ("edit", "dimedits", "leave", "join", "hurt", "mobhit") is kept in order
//     and never dropped: a lost edit would leave the worlds apart. When these weigh MAX_WEIGHT
//     (one per message plus one per edit a "dimedits" carries), push waits for the main thread
//     to take them, so the backlog stays in the socket and then at the relay, which cuts a peer
//     that falls too far behind.

#include "net/messages.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::net {

class MessageInbox {
public:
    static constexpr std::size_t MAX_WEIGHT = 1u << 16;

    // Files one message by the rules above; waits while the ordered part is full. False once
    // the inbox is closed (the message is then dropped).
    bool push(ServerMessage m);
    // Everything filed, in order, without waiting; wakes a waiting push.
    std::vector<ServerMessage> take();
    // Wakes a waiting push for good; later pushes drop their message.
    void close();

    std::size_t size() const;
    std::size_t weight() const;

private:
    mutable std::mutex mu_;
    std::condition_variable room_;
    std::deque<ServerMessage> queue_;
    std::map<int, std::size_t> state_at_;  // player id -> its state's place in queue_
    std::optional<std::size_t> mobs_at_;
    std::size_t weight_ = 0;
    bool closed_ = false;
};

}  // namespace tv::net
