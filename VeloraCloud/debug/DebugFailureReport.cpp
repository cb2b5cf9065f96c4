/*
 * Passes one caught exception to two independent outlets, the log and the host's error tracking.
 * Each is looked up at the time of the call and skipped when its slot is empty, so a missing
 * logger does not hold back the event.
 */
#include "VeloraCloud/debug/DebugFailureReport.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Error.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"

namespace vc {

void reportDebugFailure(std::string_view fileTag, std::string_view methodName, std::string_view what,
                        const char* eventName, const std::exception_ptr& error) {
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix(fileTag, methodName, std::string(what) + ": " + vccommon::String::error(error),
                                   vccommon::LogLevel::error(error));
    }
    if (auto trackError = InjectedValues::trackError().get()) {
        // `what` goes to the log only; the event is told apart by its name.
        trackError(eventName, nlohmann::json{{velmodels::String::error, foundation::describeLocalized(error)}});
    }
}

}  // namespace vc
