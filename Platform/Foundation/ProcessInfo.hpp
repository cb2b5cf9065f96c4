#pragma once

#include <optional>
#include <string>

namespace foundation {

// Facts about the running process.
class ProcessInfo {
public:
    // The value of environment variable `name`, none when it is not set.
    static std::optional<std::string> environment(const std::string& name);
    // A run under a test runner: Apple's announces itself with the variable
    // "XCTestConfigurationFilePath"; a Linux harness sets VELORA_TEST_RUN to
    // anything but "" or "0".
    static bool isTestRun();
};

}  // namespace foundation
