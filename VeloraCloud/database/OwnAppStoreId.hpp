#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "VelInjected/Slot.hpp"

namespace InjectedValues {

// Reads this app's store id, which the host gives the facade at run time:
// the facade sets the reader when it is built; empty (no id) before that.
// Read at each use, so an id given later counts.
velinjected::Slot<std::function<std::optional<std::int64_t>()>>& ownAppStoreId();

}  // namespace InjectedValues
