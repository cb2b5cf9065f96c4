#pragma once

#include "Combine/AnyPublisher.hpp"

namespace combine {

// A publisher that finishes at once, without values.
template <typename T>
AnyPublisher<T> Empty() {
    return AnyPublisher<T>([](Subscriber<T> subscriber) -> CancelAction {
        subscriber.receiveCompletion();
        return [] {};
    });
}

}  // namespace combine
