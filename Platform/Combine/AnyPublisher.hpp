#pragma once

#include "Combine/AnyCancellable.hpp"
#include "Combine/Subscriber.hpp"
#include "Combine/SubscriberList.hpp"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace combine {

template <typename T>
class AnyPublisher;

// Side-effect hooks of handleEvents(); each is optional.
template <typename T>
struct PublisherEvents {
    std::function<void()> receiveSubscription = {};
    std::function<void(const T&)> receiveOutput = {};
    std::function<void()> receiveCompletion = {};
    std::function<void()> receiveCancel = {};
};

namespace detail {

// What one sink() keeps: its callbacks, whether it is still live, and how to
// cancel upstream. A sink ends either by completion or by cancellation, once;
// a sink that completed never cancels upstream (so no receiveCancel runs).
template <typename T>
struct SinkState {
    enum Phase { active, finished, cancelled };

    std::function<void()> receiveCompletion;
    std::function<void(const T&)> receiveValue;
    std::atomic<Phase> phase{active};
    std::mutex mutex;
    CancelAction upstream;

    void deliver(const T& value) const {
        if (phase.load(std::memory_order_acquire) == active) {
            receiveValue(value);
        }
    }

    void complete() {
        auto expected = active;
        if (phase.compare_exchange_strong(expected, finished)) {
            dropUpstream();
            if (receiveCompletion) {
                receiveCompletion();
            }
        }
    }

    void cancel() {
        auto expected = active;
        if (phase.compare_exchange_strong(expected, cancelled)) {
            CancelAction action;
            {
                std::lock_guard lock(mutex);
                action = std::exchange(upstream, nullptr);
            }
            if (action) {
                action();
            }
        }
    }

    // Subscribing may deliver and even complete before it returns the
    // upstream's cancel action; a completed sink has nothing left to cancel.
    // (A sink cannot be cancelled before this: its AnyCancellable does not
    // exist yet.)
    void attach(CancelAction action) {
        std::lock_guard lock(mutex);
        if (phase.load() == active) {
            upstream = std::move(action);
        }
    }

    void dropUpstream() {
        CancelAction released;
        std::lock_guard lock(mutex);
        released = std::exchange(upstream, nullptr);
    }
};

// Base of every publisher: the operators, written once over subscribe().
template <typename Self, typename T>
class PublisherOperators {
public:
    // Subscribes `receiveValue` (taking `const T&`, or nothing for Void).
    //
    // Values are delivered synchronously on the sending thread. cancel() (or
    // destroying the AnyCancellable) may run on any thread, including inside
    // `receiveValue` itself; once it returns, no delivery starts on the
    // cancelling thread, and a delivery that had already started on another
    // thread may still finish.
    template <typename F>
    AnyCancellable sink(F&& receiveValue) const {
        return sink([] {}, std::forward<F>(receiveValue));
    }

    template <typename C, typename F>
    AnyCancellable sink(C&& receiveCompletion, F&& receiveValue) const {
        auto state = std::make_shared<SinkState<T>>();
        state->receiveCompletion = std::forward<C>(receiveCompletion);
        if constexpr (std::is_invocable_v<F&, const T&>) {
            state->receiveValue = std::forward<F>(receiveValue);
        } else {
            static_assert(std::is_same_v<T, Void> && std::is_invocable_v<F&>,
                          "sink needs a callback taking the publisher's value");
            state->receiveValue = [f = std::forward<F>(receiveValue)](const T&) { f(); };
        }
        state->attach(self().subscribe(Subscriber<T>{
            [state](const T& value) { state->deliver(value); },
            [state] { state->complete(); },
        }));
        return AnyCancellable([state] { state->cancel(); });
    }

    template <typename F>
    auto map(F transform) const {
        using U = std::decay_t<std::invoke_result_t<const F&, const T&>>;
        auto upstream = self().eraseToAnyPublisher();
        auto f = std::make_shared<const F>(std::move(transform));
        return AnyPublisher<U>([upstream, f](Subscriber<U> down) {
            return upstream.subscribe(Subscriber<T>{
                [f, down](const T& value) { down.receiveValue((*f)(value)); },
                down.receiveCompletion,
            });
        });
    }

    template <typename F>
    AnyPublisher<T> filter(F isIncluded) const {
        auto upstream = self().eraseToAnyPublisher();
        auto f = std::make_shared<const F>(std::move(isIncluded));
        return AnyPublisher<T>([upstream, f](Subscriber<T> down) {
            return upstream.subscribe(Subscriber<T>{
                [f, down](const T& value) {
                    if ((*f)(value)) {
                        down.receiveValue(value);
                    }
                },
                down.receiveCompletion,
            });
        });
    }

    // Runs the hooks as subscriptions start, values and completion pass, and
    // subscriptions are cancelled (not when they end by completion).
    AnyPublisher<T> handleEvents(PublisherEvents<T> events) const {
        auto upstream = self().eraseToAnyPublisher();
        auto hooks = std::make_shared<const PublisherEvents<T>>(std::move(events));
        return AnyPublisher<T>([upstream, hooks](Subscriber<T> down) -> CancelAction {
            if (hooks->receiveSubscription) {
                hooks->receiveSubscription();
            }
            auto cancelUpstream = upstream.subscribe(Subscriber<T>{
                [hooks, down](const T& value) {
                    if (hooks->receiveOutput) {
                        hooks->receiveOutput(value);
                    }
                    down.receiveValue(value);
                },
                [hooks, down] {
                    if (hooks->receiveCompletion) {
                        hooks->receiveCompletion();
                    }
                    down.receiveCompletion();
                },
            });
            return [hooks, cancelUpstream] {
                if (hooks->receiveCancel) {
                    hooks->receiveCancel();
                }
                if (cancelUpstream) {
                    cancelUpstream();
                }
            };
        });
    }

    // Delivers values and completion as work items on `on` (a SerialQueue or
    // the MainQueue), which must outlive the subscription. Items still queued
    // when the subscription is cancelled deliver nothing.
    template <typename Queue>
    AnyPublisher<T> receive(Queue& on) const {
        auto upstream = self().eraseToAnyPublisher();
        Queue* queue = &on;
        return AnyPublisher<T>([upstream, queue](Subscriber<T> down) {
            return upstream.subscribe(Subscriber<T>{
                [queue, down](const T& value) { queue->async([down, value] { down.receiveValue(value); }); },
                [queue, down] { queue->async([down] { down.receiveCompletion(); }); },
            });
        });
    }

    // All subscribers share one upstream subscription: it starts with the
    // first subscriber and is cancelled when the last one cancels. Subscribers
    // get only what the upstream sends after they subscribed.
    AnyPublisher<T> share() const;

private:
    const Self& self() const { return static_cast<const Self&>(*this); }
};

}  // namespace detail

// A type-erased publisher, made from its subscribe function: given a
// subscriber, start delivering to it and return how to cancel. Copies share
// the publisher.
template <typename T>
class AnyPublisher : public detail::PublisherOperators<AnyPublisher<T>, T> {
public:
    using Output = T;
    using SubscribeFunction = std::function<CancelAction(Subscriber<T>)>;

    explicit AnyPublisher(SubscribeFunction subscribe)
        : subscribe_(std::make_shared<const SubscribeFunction>(std::move(subscribe))) {}

    CancelAction subscribe(Subscriber<T> subscriber) const { return (*subscribe_)(std::move(subscriber)); }

    const AnyPublisher& eraseToAnyPublisher() const { return *this; }

private:
    std::shared_ptr<const SubscribeFunction> subscribe_;
};

namespace detail {

template <typename T>
struct ShareState {
    explicit ShareState(AnyPublisher<T> source) : upstream(std::move(source)) {}

    AnyPublisher<T> upstream;
    SubscriberList<Subscriber<T>> subscribers;
    std::mutex mutex;
    std::size_t count = 0;
    // Bumped on every connect and disconnect, so a connect that lost a race
    // with the last cancellation knows to undo itself.
    std::uint64_t generation = 0;
    CancelAction connection;
};

template <typename Self, typename T>
AnyPublisher<T> PublisherOperators<Self, T>::share() const {
    auto state = std::make_shared<ShareState<T>>(self().eraseToAnyPublisher());
    return AnyPublisher<T>([state](Subscriber<T> down) -> CancelAction {
        std::optional<std::uint64_t> id;
        {
            auto lock = state->subscribers.lock();
            id = state->subscribers.add(lock, std::make_shared<const Subscriber<T>>(down));
        }
        if (!id) {
            down.receiveCompletion();
            return [] {};
        }
        std::optional<std::uint64_t> connectGeneration;
        {
            std::lock_guard lock(state->mutex);
            if (state->count++ == 0) {
                connectGeneration = ++state->generation;
            }
        }
        if (connectGeneration) {
            // The subscribers' list is reached weakly so that the upstream
            // (say, a subject) keeps no cycle alive through it.
            std::weak_ptr<ShareState<T>> weak = state;
            CancelAction connection = state->upstream.subscribe(Subscriber<T>{
                [weak](const T& value) {
                    if (auto shared = weak.lock()) {
                        const auto subscribers = shared->subscribers.snapshot();
                        for (const auto& subscriber : *subscribers) {
                            subscriber->receiveValue(value);
                        }
                    }
                },
                [weak] {
                    if (auto shared = weak.lock()) {
                        const auto subscribers = shared->subscribers.finish();
                        for (const auto& subscriber : *subscribers) {
                            subscriber->receiveCompletion();
                        }
                    }
                },
            });
            {
                std::lock_guard lock(state->mutex);
                if (state->generation == *connectGeneration && state->count > 0) {
                    state->connection = std::exchange(connection, nullptr);
                }
            }
            if (connection) {
                connection();
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        return [state, id = *id, done] {
            if (done->exchange(true)) {
                return;
            }
            state->subscribers.remove(id);
            CancelAction disconnect;
            {
                std::lock_guard lock(state->mutex);
                if (--state->count == 0) {
                    ++state->generation;
                    disconnect = std::exchange(state->connection, nullptr);
                }
            }
            if (disconnect) {
                disconnect();
            }
        };
    });
}

}  // namespace detail

}  // namespace combine
