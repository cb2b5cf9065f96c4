#include "SwiftUI/ObservableObject.hpp"

namespace swiftui {
namespace detail {
namespace {

thread_local Observation* currentObservation = nullptr;

}  // namespace

Observation::Observation(std::shared_ptr<std::atomic<bool>> stale, std::vector<combine::AnyCancellable>& subscriptions)
    : stale_(std::move(stale)), subscriptions_(subscriptions), outer_(currentObservation) {
    currentObservation = this;
}

Observation::~Observation() { currentObservation = outer_; }

Observation* Observation::current() { return currentObservation; }

void Observation::track(const ObservableObject& object) {
    if (!tracked_.insert(&object).second) {
        return;
    }
    // The flag, not the evaluation, outlives this: a change may be announced
    // from any thread, at any time after.
    subscriptions_.push_back(object.objectWillChange().sink([stale = stale_](const combine::Void&) { *stale = true; }));
}

}  // namespace detail

void observe(const ObservableObject& object) {
    if (auto* observation = detail::Observation::current()) {
        observation->track(object);
    }
}

}  // namespace swiftui
