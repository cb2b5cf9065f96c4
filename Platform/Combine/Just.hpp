#pragma once

#include "Combine/AnyPublisher.hpp"

namespace combine {

// A publisher that gives each subscriber `value` and then finishes.
template <typename T>
AnyPublisher<T> Just(T value) {
    return AnyPublisher<T>([value = std::move(value)](Subscriber<T> subscriber) -> CancelAction {
        subscriber.receiveValue(value);
        subscriber.receiveCompletion();
        return [] {};
    });
}

}  // namespace combine
