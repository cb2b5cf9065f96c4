#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "VeloraCloudCommon/VelLogger.hpp"

namespace vccommon {

// A module's logger: lines carry the module's context and go wherever
// VelLogger sends them; every error-level line also hands its error to the
// module's error callback, on the logging thread, after the line is written.
class VeloraLogger {
public:
    using ErrorCallback = std::function<void(const std::exception_ptr&)>;

    VeloraLogger(std::string context, ErrorCallback onError);

    // `file` is the calling source file's path inside the module without its
    // extension, such as "VeloraCloud/DeviceUpserter".
    void logWithClassPrefix(std::string_view file, std::string_view methodName,
                            const std::optional<std::string>& message, const VelLogger::Level& level) const;

    const std::string& context() const { return context_; }

private:
    std::string context_;
    ErrorCallback onError_;
};

}  // namespace vccommon
