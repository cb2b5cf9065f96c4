#pragma once

#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Supabase/AuthChangeEvent.hpp"

namespace supabase {

// One subscriber's ordered queue of auth state changes. The auth client
// appends in the order the changes happen; the subscriber takes them one by
// one, typically from a listener thread:
//
//     for (const AuthStateChange& change : stream->events(stopToken)) { ... }
//
// The loop ends when the stop token is triggered, the stream is cancelled or
// the client is gone. Changes are kept until taken.
class AuthStateChangeStream {
public:
    // Blocks until a change is available; nullopt when stopped or finished.
    std::optional<AuthStateChange> next(std::stop_token stop = {});
    // A change if one is waiting, without blocking.
    std::optional<AuthStateChange> tryNext();
    // Stops delivery: pending and later changes are dropped, next() returns nullopt.
    void cancel();
    bool isFinished() const;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = AuthStateChange;
        using difference_type = std::ptrdiff_t;
        using pointer = const AuthStateChange*;
        using reference = const AuthStateChange&;

        Iterator() = default;
        // `stop` belongs to the Range and outlives the iterator.
        Iterator(AuthStateChangeStream* stream, const std::stop_token* stop);
        reference operator*() const { return *current_; }
        pointer operator->() const { return &*current_; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return !current_ && !other.current_; }

    private:
        AuthStateChangeStream* stream_ = nullptr;
        const std::stop_token* stop_ = nullptr;
        std::optional<AuthStateChange> current_;
    };

    struct Range {
        AuthStateChangeStream* stream;
        std::stop_token stop;
        Iterator begin() const { return Iterator(stream, &stop); }
        Iterator end() const { return Iterator(); }
    };
    Range events(std::stop_token stop = {}) { return Range{this, std::move(stop)}; }

    // Called by the auth client.
    void push(AuthStateChange change);
    void finish();

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<AuthStateChange> pending_;
    bool finished_ = false;
};

}  // namespace supabase
