/*
 * Adds the adjustable offset to the system's wall clock in milliseconds; whole seconds come from
 * integer division of that sum.
 */
#include "tools/devbackend/Clock.hpp"

#include <chrono>

namespace devbackend {

std::int64_t Clock::nowMillis() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms + offsetSeconds_ * 1000;
}

std::int64_t Clock::now() const { return nowMillis() / 1000; }

}  // namespace devbackend
