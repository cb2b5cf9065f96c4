/*
 * Looks up environment variables at each call and caches nothing.
 */
#include "Foundation/ProcessInfo.hpp"

#include <cstdlib>

namespace foundation {

std::optional<std::string> ProcessInfo::environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool ProcessInfo::isTestRun() {
    // Being set is enough here, even to an empty value.
    if (environment("XCTestConfigurationFilePath")) {
        return true;
    }
    const auto marker = environment("VELORA_TEST_RUN");
    return marker && !marker->empty() && *marker != "0";
}

}  // namespace foundation
