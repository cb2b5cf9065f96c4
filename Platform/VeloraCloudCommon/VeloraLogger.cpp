#include "VeloraCloudCommon/VeloraLogger.hpp"

#include <chrono>
#include <utility>

#include "Foundation/Error.hpp"

namespace vccommon {

VeloraLogger::VeloraLogger(std::string context, ErrorCallback onError)
    : context_(std::move(context)), onError_(std::move(onError)) {}

void VeloraLogger::logWithClassPrefix(std::string_view file, std::string_view methodName,
                                      const std::optional<std::string>& message,
                                      const VelLogger::Level& level) const {
    LogRecord record;
    record.time = std::chrono::system_clock::now();
    record.level = level.kind();
    record.context = context_;
    record.tag = file;
    record.methodName = methodName;
    record.message = message;
    const bool carriesError = level.kind() == VelLogger::Level::Kind::error && level.error();
    if (carriesError) {
        record.errorDescription = foundation::describe(level.error());
    }
    VelLogger::write(std::move(record));
    if (carriesError && onError_) {
        onError_(level.error());
    }
}

}  // namespace vccommon
