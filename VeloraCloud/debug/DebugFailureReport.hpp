#pragma once

#include <exception>
#include <string_view>

namespace vc {

// Logs a failure of a debug clear at the error level (which also hands it to
// the host's error callback) and reports `eventName` through trackError with
// the error's localised description. The clears carry on after it: a
// developer wiping a device still wants every other part wiped.
void reportDebugFailure(std::string_view fileTag, std::string_view methodName, std::string_view what,
                        const char* eventName, const std::exception_ptr& error);

}  // namespace vc
