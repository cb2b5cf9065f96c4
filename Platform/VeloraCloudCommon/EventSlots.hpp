#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "VelInjected/Slot.hpp"

namespace vccommon {

// An event's parameters: a JSON object (text keys, any values), or none.
using EventParameters = std::optional<nlohmann::json>;
// Receives an event name and its parameters. An empty function means no sink.
using EventSink = std::function<void(const std::string& eventName, const EventParameters& parameters)>;

}  // namespace vccommon

namespace InjectedValues {

// Where the framework reports events; empty until the facade's setup fills it.
velinjected::Slot<vccommon::EventSink>& trackEvent();
// Where the framework reports failures; empty until the facade's setup fills it.
velinjected::Slot<vccommon::EventSink>& trackError();

}  // namespace InjectedValues
