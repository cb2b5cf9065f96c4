/*
 * Events and errors tracked during a test go into one list in order of arrival, each tagged with
 * the channel it came through, and tests read it as a copy.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "VeloraCloudCommon/EventSlots.hpp"

namespace vctest {

// Fills the trackEvent and trackError slots with sinks that keep what they
// receive, and empties them again when it goes.
class EventRecorder {
public:
    enum class Channel { trackEvent, trackError };
    struct Event {
        Channel channel;
        std::string name;
        vccommon::EventParameters parameters;
    };

    EventRecorder() {
        InjectedValues::trackEvent().set(sinkFor(Channel::trackEvent));
        InjectedValues::trackError().set(sinkFor(Channel::trackError));
    }
    // Runs even when a test stops at a failed assertion, so the sinks do not carry over into the
    // next one.
    ~EventRecorder() {
        InjectedValues::trackEvent().resetForTesting();
        InjectedValues::trackError().resetForTesting();
    }
    // A copy's destructor would reset the slots while the original was still recording.
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<Event> events() const {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }
    void clear() {
        std::lock_guard lock(state_->mutex);
        state_->events.clear();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::vector<Event> events;
    };

    vccommon::EventSink sinkFor(Channel channel) {
        // The sink shares ownership of the state rather than pointing at the recorder, so a copy
        // of it still held elsewhere writes to live memory after the recorder has gone.
        return [state = state_, channel](const std::string& name, const vccommon::EventParameters& parameters) {
            std::lock_guard lock(state->mutex);
            state->events.push_back({channel, name, parameters});
        };
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vctest
