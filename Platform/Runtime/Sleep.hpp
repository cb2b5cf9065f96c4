#pragma once

#include "Runtime/Clock.hpp"

#include <stop_token>

namespace runtime {

// Blocks for `duration` of `clock`'s steady time. Throws CancellationError as
// soon as `token` is asked to stop (also when it already was); a zero or
// negative duration only checks the token.
void sleepFor(Clock::Duration duration, std::stop_token token,
              const std::shared_ptr<Clock>& clock = Clock::system());

}  // namespace runtime
