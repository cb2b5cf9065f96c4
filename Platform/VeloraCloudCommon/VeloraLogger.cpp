/*
 * Adds a fixed context to each line and passes errors on to a callback. The line is logged first;
 * the callback then runs on the calling thread, only at error level with an error present and a
 * callback set.
 */
#include "VeloraCloudCommon/VeloraLogger.hpp"

#include <utility>

namespace vccommon {

VeloraLogger::VeloraLogger(std::string context, ErrorCallback onError)
    : context_(std::move(context)), onError_(std::move(onError)) {}

void VeloraLogger::logWithClassPrefix(std::string_view file, std::string_view methodName,
                                      const std::optional<std::string>& message,
                                      const VelLogger::Level& level) const {
    VelLogger::logInContext(context_, file, methodName, message, level);
    if (level.kind() == VelLogger::Level::Kind::error && level.error() && onError_) {
        onError_(level.error());
    }
}

}  // namespace vccommon
