/*
 * Turns a stop request into an exception; otherwise returns without blocking.
 */
#include "Runtime/CancellationError.hpp"

namespace runtime {

void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw CancellationError();
    }
}

}  // namespace runtime
