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

bool ProcessInfo::isTestRun() { return environment("XCTestConfigurationFilePath").has_value(); }

}  // namespace foundation
