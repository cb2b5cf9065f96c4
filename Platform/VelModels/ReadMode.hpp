#pragma once

#include <cstdint>

namespace velmodels {

// Where a read is served from: the local synced database or the backend.
enum class ReadMode : std::uint8_t { local, remote };

}  // namespace velmodels
