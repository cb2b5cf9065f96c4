#include "VeloraCloudCore/RetryPause.hpp"

#include <chrono>
#include <thread>

namespace vccore {

RetryPause defaultRetryPause() {
    // Store reads fail for passing reasons (a file being replaced, a full
    // disk being cleared), so a short, growing pause is enough.
    return [](int retry) { std::this_thread::sleep_for(std::chrono::milliseconds(50) * retry); };
}

}  // namespace vccore
