#pragma once

#include <functional>

namespace vccore {

// Waits before attempt number `retry` (1 for the first retry) of a failed
// store read. The recorders' default is a short sleep; tests inject their own.
using RetryPause = std::function<void(int retry)>;

RetryPause defaultRetryPause();

}  // namespace vccore
