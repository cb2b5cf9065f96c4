/*
 * Logs the failure of a watch unless it is a cancellation; with no logger injected, the failure
 * goes unrecorded.
 */
#include "VeloraCloud/database/TableRowSetObserver.hpp"

#include <string>

#include "Runtime/CancellationError.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCommon/LogLevel.hpp"

namespace vc::detail {

void reportObserverFailure(std::string_view typeName, const std::exception_ptr& error) {
    try {
        // Rethrowing exposes the type behind the pointer, so `error` must not be null; other types
        // fall through to the logging below.
        std::rethrow_exception(error);
    } catch (const runtime::CancellationError&) {
        return;
    } catch (...) {
    }
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix("VeloraCloud/TableRowSetObserver", "observe()",
                                   "TableRowSetObserver<" + std::string(typeName) + ">",
                                   vccommon::LogLevel::error(error));
    }
}

}  // namespace vc::detail
