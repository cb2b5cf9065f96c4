#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "VeloraCloudCommon/EventSlots.hpp"

namespace vctest {

// Keeps every event handed to its sinks, in arrival order. A recorder built
// with a slot choice fills those slots with its sinks and empties them again
// when it goes; a plain one is handed out through sink() (a host callback, a
// slot the test fills itself).
class EventRecorder {
public:
    enum class Channel { direct, trackEvent, trackError };
    enum class Slots { none, trackError, trackEventAndError };

    struct Event {
        std::string name;
        vccommon::EventParameters parameters;
        Channel channel = Channel::direct;

        bool operator==(const Event&) const = default;
    };

    EventRecorder() = default;
    explicit EventRecorder(Slots slots) : slots_(slots) {
        if (slots_ == Slots::trackEventAndError) InjectedValues::trackEvent().set(sink(Channel::trackEvent));
        if (slots_ != Slots::none) InjectedValues::trackError().set(sink(Channel::trackError));
    }
    ~EventRecorder() {
        if (slots_ == Slots::trackEventAndError) InjectedValues::trackEvent().resetForTesting();
        if (slots_ != Slots::none) InjectedValues::trackError().resetForTesting();
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    vccommon::EventSink sink(Channel channel = Channel::direct) const {
        return [state = state_, channel](const std::string& name, const vccommon::EventParameters& parameters) {
            std::lock_guard lock(state->mutex);
            state->events.push_back(Event{name, parameters, channel});
        };
    }

    std::vector<Event> events() const {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& event : events()) names.push_back(event.name);
        return names;
    }
    void clear() {
        std::lock_guard lock(state_->mutex);
        state_->events.clear();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<Event> events;
    };

    Slots slots_ = Slots::none;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::ostream& operator<<(std::ostream& out, const EventRecorder::Event& event) {
    return out << event.name << " " << (event.parameters ? event.parameters->dump() : "none");
}

}  // namespace vctest
