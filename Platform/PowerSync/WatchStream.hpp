#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "PowerSync/WatchSubscription.hpp"

namespace powersync {

// A watch read as a blocking sequence of results, for a loop on a thread of
// its own:
//
//     while (auto rows = stream.next(stopToken)) { ... }
//
// next() gives the newest result not yet taken, waiting for one; a consumer
// that falls behind skips to the newest result rather than queueing them.
// It throws the watch's error (the watch has then ended) and gives none once
// the stream is cancelled, the stop token is triggered or the database closes.
template <class Row>
class WatchStream {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::optional<std::vector<Row>> latest;
        std::exception_ptr error;
        bool ended = false;

        void push(std::vector<Row> rows) {
            {
                std::lock_guard lock(mutex);
                latest = std::move(rows);
            }
            changed.notify_all();
        }
        void fail(std::exception_ptr failure) {
            {
                std::lock_guard lock(mutex);
                error = std::move(failure);
            }
            changed.notify_all();
        }
        void end() {
            {
                std::lock_guard lock(mutex);
                ended = true;
            }
            changed.notify_all();
        }
    };

    WatchStream(std::shared_ptr<State> state, WatchSubscription subscription)
        : state_(std::move(state)), subscription_(std::move(subscription)) {}

    std::optional<std::vector<Row>> next(std::stop_token stop = {}) {
        std::unique_lock lock(state_->mutex);
        bool ready = state_->changed.wait(lock, stop, [&] { return state_->latest || state_->error || state_->ended; });
        if (!ready) return std::nullopt;
        if (state_->latest) return std::exchange(state_->latest, std::nullopt);
        if (auto error = std::exchange(state_->error, nullptr)) {
            state_->ended = true;
            std::rethrow_exception(error);
        }
        return std::nullopt;
    }

    // Ends the watch; a next() waiting on another thread returns none.
    void cancel() {
        subscription_.cancel();
        state_->end();
    }

private:
    std::shared_ptr<State> state_;
    WatchSubscription subscription_;
};

}  // namespace powersync
