#pragma once

#include <functional>

#include "VelInjected/Slot.hpp"
#include "VeloraCloud/records/UpsertData.hpp"

namespace vc {

// Sends one device upsert in place of the backend; a throw fails the attempt.
using DeviceUpsertRequest = std::function<void(const UpsertData& data)>;

}  // namespace vc

namespace InjectedValues {

// The host's own device-upsert request; empty by default, so upserts go to
// the backend. The upserter looks it up at every attempt.
velinjected::Slot<vc::DeviceUpsertRequest>& deviceUpsertRequest();

}  // namespace InjectedValues
