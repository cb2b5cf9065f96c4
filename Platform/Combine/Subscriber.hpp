#pragma once

#include <functional>
#include <variant>

namespace combine {

// The value of publishers of value-less events.
using Void = std::monostate;

// Undoes one subscription: stops deliveries to it and releases what the
// publisher keeps for it. Safe to call more than once and from any thread.
using CancelAction = std::function<void()>;

// The receiving end of one subscription. Publishers here never fail, so the
// only completion is "finished"; after it nothing more is delivered.
template <typename T>
struct Subscriber {
    std::function<void(const T&)> receiveValue;
    std::function<void()> receiveCompletion;
};

}  // namespace combine
