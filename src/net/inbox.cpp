/*
 * push files each message under mu_. Chat is dropped, and state and mobs replace their earlier
 * slot through state_at_ and mobs_at_. Every other message is added to weight_ and may block on
 * room_ until take or close. take moves the whole queue out and clears the slot maps and weight,
 * because the recorded positions are only meaningful until then.
 */
#include "net/inbox.hpp"

#include <iterator>
#include <type_traits>

namespace tv::net {

namespace {

std::size_t weight_of(const ServerMessage& m) {
    // A "dimedits" with 10 edits weighs 11; every other weighed message weighs 1.
    if (const auto* d = std::get_if<DimEditsMsg>(&m)) return 1 + d->edits.size();
    return 1;
}

}  // namespace

bool MessageInbox::push(ServerMessage m) {
    std::unique_lock lk(mu_);
    if (closed_) return false;
    if (std::holds_alternative<ChatMsg>(m)) return true;
    if (const auto* st = std::get_if<StateMsg>(&m)) {
        if (auto it = state_at_.find(st->pid); it != state_at_.end()) {
            // Overwriting in place keeps the player's first position in the order and adds no
            // weight.
            queue_[it->second] = std::move(m);
        } else if (state_at_.size() < MAX_PLAYERS) {
            state_at_.emplace(st->pid, queue_.size());
            queue_.push_back(std::move(m));
        }
        // A state for an id beyond MAX_PLAYERS lands here unstored, yet push still reports
        // success.
        return true;
    }
    if (std::holds_alternative<MobsMsg>(m)) {
        if (mobs_at_) {
            queue_[*mobs_at_] = std::move(m);
        } else {
            mobs_at_ = queue_.size();
            queue_.push_back(std::move(m));
        }
        return true;
    }
    const std::size_t w = weight_of(m);
    // An empty inbox takes any one message, so a single large one cannot wait for ever.
    room_.wait(lk, [&] { return closed_ || weight_ == 0 || weight_ + w <= MAX_WEIGHT; });
    // close() also ends the wait, so the flag is checked again before filing.
    if (closed_) return false;
    weight_ += w;
    queue_.push_back(std::move(m));
    return true;
}

std::vector<ServerMessage> MessageInbox::take() {
    std::vector<ServerMessage> out;
    {
        std::lock_guard lk(mu_);
        out.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        state_at_.clear();
        mobs_at_.reset();
        weight_ = 0;
    }
    // Notifying after the lock is released lets woken pushes take mu_ at once.
    room_.notify_all();
    return out;
}

void MessageInbox::close() {
    {
        std::lock_guard lk(mu_);
        closed_ = true;
    }
    room_.notify_all();
}

std::size_t MessageInbox::size() const {
    std::lock_guard lk(mu_);
    return queue_.size();
}

std::size_t MessageInbox::weight() const {
    std::lock_guard lk(mu_);
    return weight_;
}

}  // namespace tv::net
