#pragma once

#include <string_view>

#include "PowerSync/Logger.hpp"

namespace vc {

// Hands the sync database's lines to the module logger, so that they are
// kept, shown and copied to stderr by the same levels as the framework's own
// lines: verbose and debug lines as debug, info, warning and error as
// themselves. An error line carries its message as the error, which the
// module logger passes on to the host. Lines are dropped while the logger
// slot is empty.
class ModuleLogWriter final : public powersync::LogWriter {
public:
    // The method name every forwarded line carries; its tag is the sync
    // database's own.
    static constexpr std::string_view methodName = "log(severity:tag:message:)";

    void write(powersync::LogSeverity severity, std::string_view tag, std::string_view message) override;
};

}  // namespace vc
