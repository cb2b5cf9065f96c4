/*
 * Shared preconditions and reporting for operations on the backend client. The checks report an
 * event before they throw, so callers need not do so, and they read the observer and event sink
 * from their slots on each call, so a replacement takes effect at once.
 */
#include "VeloraCloud/identity/BackendClientRules.hpp"

#include <chrono>

#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"

namespace vc::backend {

void reportNoClient(std::string_view classPrefix, std::string_view methodName) {
    vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName, "No supabaseClient",
                                            vccommon::LogLevel::error(ClientExtensionError()));
    reportError(velmodels::String::supabaseNoClient);
}

// The returned reference doesn't extend the client's life; the caller must keep its shared_ptr
// while using it.
supabase::SupabaseClient& requireClient(const std::shared_ptr<supabase::SupabaseClient>& client,
                                        std::string_view classPrefix, std::string_view methodName) {
    if (!client) {
        reportNoClient(classPrefix, methodName);
        throw InternalError::noClient();
    }
    return *client;
}

bool isOnline() {
    auto observer = InjectedValues::networkObservable().get();
    // Reads the subject's current value without waiting for a change, so the connection may still
    // drop right afterwards.
    return !observer || observer->isConnectedSubject().value();
}

void requireOnline(const std::string& offlineEvent) {
    if (!isOnline()) {
        reportError(offlineEvent);
        throw InternalError::noInternetConnection();
    }
}

void reportError(const std::string& eventName, const vccommon::EventParameters& parameters) {
    // Without a sink the event is dropped, and the caller goes on to its own throw or return.
    if (auto sink = InjectedValues::trackError().get()) {
        sink(eventName, parameters);
    }
}

nlohmann::json errorParameters(const std::exception_ptr& error) {
    return {{velmodels::String::error, foundation::describeLocalized(error)}};
}

std::int64_t secondsNow(const supabase::SupabaseClient& client) {
    if (const auto& now = client.options().auth.now) {
        return now();
    }
    // The cast drops the fraction: 12.9 seconds becomes 12.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vc::backend
