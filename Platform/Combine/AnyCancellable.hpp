#pragma once

#include "Combine/Subscriber.hpp"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace combine {

// Owns one subscription and cancels it, once, when destroyed, reassigned or
// told to. cancel() may be called from any thread, also concurrently and from
// inside the subscription's own callback; moving, assigning and destroying an
// AnyCancellable need exclusive access, as for any value.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(CancelAction cancel) : once_(std::make_shared<Once>(std::move(cancel))) {}

    AnyCancellable(AnyCancellable&& other) noexcept : once_(std::exchange(other.once_, nullptr)) {}
    AnyCancellable& operator=(AnyCancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            once_ = std::exchange(other.once_, nullptr);
        }
        return *this;
    }
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;

    ~AnyCancellable() { cancel(); }

    void cancel() const {
        if (once_ && !once_->done.exchange(true) && once_->action) {
            once_->action();
        }
    }

    // Moves the subscription into `cancellables`, which then owns it:
    // `publisher.sink(...).store(cancellables)`.
    void store(std::vector<AnyCancellable>& cancellables) && { cancellables.push_back(std::move(*this)); }

private:
    struct Once {
        explicit Once(CancelAction cancel) : action(std::move(cancel)) {}
        std::atomic<bool> done{false};
        const CancelAction action;
    };

    std::shared_ptr<Once> once_;
};

}  // namespace combine
