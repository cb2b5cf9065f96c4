/*
 * Turns a store error that a caller has caught into a log line and then an event, sent through one
 * of two injected sinks.
 */
#include "VeloraCloud/records/StoredValueAccess.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/Error.hpp"
#include "VelModels/Strings.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

void reportStoreFailure(const StoreFailureReporting& reporting, StoreFailureReporting::Channel channel,
                        std::string_view methodName, const char* eventName, const std::exception_ptr& error) {
    vccommon::VelLogger::logWithClassPrefix(reporting.classPrefix, methodName, vccommon::String::error(error),
                                            vccommon::VelLogger::Level::error(error));
    // The reference binds to the chosen slot itself, not to a copy; a channel other than
    // trackEvent goes to the error sink.
    auto& slot = channel == StoreFailureReporting::Channel::trackEvent ? InjectedValues::trackEvent()
                                                                       : InjectedValues::trackError();
    if (auto sink = slot.get()) {
        sink(eventName, nlohmann::json{{velmodels::String::error, foundation::describeLocalized(error)}});
    }
}

}  // namespace vc
