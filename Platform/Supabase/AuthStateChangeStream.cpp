/*
 * Passes auth state changes in order from the auth client to one subscriber. push() queues a
 * change and wakes waiters, while next() sleeps until there is a change, an end or a stop request.
 * The two ways to end differ: finish() lets queued changes still be taken, cancel() throws them
 * away. One mutex guards the queue and the finished flag.
 */
#include "Supabase/AuthStateChangeStream.hpp"

namespace supabase {

std::optional<AuthStateChange> AuthStateChangeStream::next(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [this] { return finished_ || !pending_.empty(); });
    // A stop request wins even when changes are waiting; they stay queued for a later call.
    if (pending_.empty() || stop.stop_requested()) {
        return std::nullopt;
    }
    AuthStateChange change = std::move(pending_.front());
    pending_.pop_front();
    return change;
}

std::optional<AuthStateChange> AuthStateChangeStream::tryNext() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        return std::nullopt;
    }
    AuthStateChange change = std::move(pending_.front());
    pending_.pop_front();
    return change;
}

void AuthStateChangeStream::cancel() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    pending_.clear();
    changed_.notify_all();
}

bool AuthStateChangeStream::isFinished() const {
    std::lock_guard lock(mutex_);
    // After finish() this turns true only once the last queued change has been taken.
    return finished_ && pending_.empty();
}

void AuthStateChangeStream::push(AuthStateChange change) {
    std::lock_guard lock(mutex_);
    if (finished_) {
        return;
    }
    pending_.push_back(std::move(change));
    changed_.notify_all();
}

void AuthStateChangeStream::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

AuthStateChangeStream::Iterator::Iterator(AuthStateChangeStream* stream, const std::stop_token* stop)
    : stream_(stream), stop_(stop) {
    // Fetches the first change at once, so begin() can block.
    ++*this;
}

AuthStateChangeStream::Iterator& AuthStateChangeStream::Iterator::operator++() {
    // An empty current_ makes the iterator equal to end(), which ends the loop.
    current_ = stream_ ? stream_->next(*stop_) : std::nullopt;
    return *this;
}

}  // namespace supabase
