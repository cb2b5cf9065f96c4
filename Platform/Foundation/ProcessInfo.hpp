#pragma once

#include <optional>
#include <string>

namespace foundation {

// Facts about the running process.
class ProcessInfo {
public:
    // The value of environment variable `name`, none when it is not set.
    static std::optional<std::string> environment(const std::string& name);
    // A run under the platform's test runner, which announces itself with the
    // variable "XCTestConfigurationFilePath".
    static bool isTestRun();
};

}  // namespace foundation
