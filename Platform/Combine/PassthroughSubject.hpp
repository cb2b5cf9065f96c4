#pragma once

#include "Combine/AnyPublisher.hpp"
#include "Combine/SubscriberList.hpp"

#include <concepts>
#include <memory>

namespace combine {

// Sends each value to the subscribers present at the time of the send,
// synchronously on the sending thread; keeps no value for later subscribers.
// Sending, subscribing and cancelling are safe from any thread, and no lock is
// held while a subscriber runs. Values sent concurrently from several threads
// reach a subscriber concurrently.
template <typename T>
class PassthroughSubject : public detail::PublisherOperators<PassthroughSubject<T>, T> {
public:
    PassthroughSubject() = default;
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) {
        const auto subscribers = list_->snapshot();
        for (const auto& subscriber : *subscribers) {
            subscriber->receiveValue(value);
        }
    }
    void send()
        requires std::same_as<T, Void>
    {
        send(Void{});
    }

    // Finishes every subscriber; later sends are ignored and later
    // subscribers finish at once.
    void sendCompletion() {
        const auto subscribers = list_->finish();
        for (const auto& subscriber : *subscribers) {
            subscriber->receiveCompletion();
        }
    }

    CancelAction subscribe(Subscriber<T> subscriber) const { return subscribeTo(list_, std::move(subscriber)); }

    // The erased publisher keeps the subject's subscribers alive with it.
    AnyPublisher<T> eraseToAnyPublisher() const {
        return AnyPublisher<T>([list = list_](Subscriber<T> subscriber) {
            return subscribeTo(list, std::move(subscriber));
        });
    }

private:
    using List = detail::SubscriberList<Subscriber<T>>;

    static CancelAction subscribeTo(const std::shared_ptr<List>& list, Subscriber<T> subscriber) {
        std::optional<std::uint64_t> id;
        {
            auto lock = list->lock();
            id = list->add(lock, std::make_shared<const Subscriber<T>>(subscriber));
        }
        if (!id) {
            subscriber.receiveCompletion();
            return [] {};
        }
        return detail::removal(list, *id);
    }

    std::shared_ptr<List> list_ = std::make_shared<List>();
};

}  // namespace combine
