#pragma once

#include "Combine/AnyPublisher.hpp"
#include "Combine/SubscriberList.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace combine {

// Holds a current value; a new subscriber receives it at once, then every
// later value, synchronously on the sending thread. Safe from any thread, with
// no lock held while a subscriber runs.
//
// A subscriber never starts on a value older than one it has already started
// on: when a subscribe races a send, or two threads send at once, the value
// that lost the race is skipped for that subscriber rather than delivered
// late. (Callbacks for values sent from different threads may still overlap.)
template <typename T>
class CurrentValueSubject : public detail::PublisherOperators<CurrentValueSubject<T>, T> {
public:
    explicit CurrentValueSubject(T initial) : state_(std::make_shared<State>(std::move(initial))) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    T value() const {
        auto lock = state_->list.lock();
        return state_->value;
    }

    void send(T value) {
        typename List::Snapshot subscribers;
        std::uint64_t sequence = 0;
        {
            auto lock = state_->list.lock();
            if (state_->list.finished(lock)) {
                return;
            }
            state_->value = value;
            sequence = ++state_->sequence;
            subscribers = state_->list.snapshot(lock);
        }
        for (const auto& subscriber : *subscribers) {
            subscriber->deliver(value, sequence);
        }
    }

    // Finishes every subscriber; later sends are ignored, value() keeps the
    // last value, and later subscribers finish at once.
    void sendCompletion() {
        const auto subscribers = state_->list.finish();
        for (const auto& subscriber : *subscribers) {
            subscriber->subscriber.receiveCompletion();
        }
    }

    CancelAction subscribe(Subscriber<T> subscriber) const { return subscribeTo(state_, std::move(subscriber)); }

    AnyPublisher<T> eraseToAnyPublisher() const {
        return AnyPublisher<T>([state = state_](Subscriber<T> subscriber) {
            return subscribeTo(state, std::move(subscriber));
        });
    }

private:
    struct Entry {
        explicit Entry(Subscriber<T> s) : subscriber(std::move(s)) {}

        void deliver(const T& value, std::uint64_t sequence) const {
            auto last = lastSequence.load();
            while (last < sequence) {
                if (lastSequence.compare_exchange_weak(last, sequence)) {
                    subscriber.receiveValue(value);
                    return;
                }
            }
        }

        Subscriber<T> subscriber;
        mutable std::atomic<std::uint64_t> lastSequence{0};
    };
    using List = detail::SubscriberList<Entry>;

    // `value` and `sequence` are guarded by the list's lock, so a subscriber
    // joins the list and reads the current value in one step.
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        List list;
        T value;
        std::uint64_t sequence = 1;
    };

    static CancelAction subscribeTo(const std::shared_ptr<State>& state, Subscriber<T> subscriber) {
        auto entry = std::make_shared<const Entry>(subscriber);
        std::optional<std::uint64_t> id;
        std::optional<T> current;
        std::uint64_t sequence = 0;
        {
            auto lock = state->list.lock();
            id = state->list.add(lock, entry);
            current = state->value;
            sequence = state->sequence;
        }
        if (!id) {
            subscriber.receiveCompletion();
            return [] {};
        }
        entry->deliver(*current, sequence);
        return detail::removal(std::shared_ptr<List>(state, &state->list), *id);
    }

    std::shared_ptr<State> state_;
};

}  // namespace combine
