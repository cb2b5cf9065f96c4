/*
 * Refreshes a session through the backend client and sorts the failures: a rate limit becomes its
 * own exception type, anything else passes through unchanged. The free function does the work, and
 * the class adapts it to the slot at the end, fetching the client at each call.
 */
#include "VeloraCloud/identity/SessionRefresh.hpp"

#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SupabaseClient+refreshSession";
constexpr char kMethodName[] = "refreshSession(session:)";

// Rethrowing is the only way to see the type behind an exception_ptr; nothing escapes, as the last
// handler turns every other type into false.
bool isRateLimited(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const supabase::AuthError& authError) {
        // Either sign is enough, but only for an API error: status 400 with code
        // "over_request_rate_limit" counts, and so does 429 with any code.
        return authError.kind() == supabase::AuthError::Kind::api &&
               (authError.statusCode() == 429 || authError.errorCode() == "over_request_rate_limit");
    } catch (...) {
        return false;
    }
}

}  // namespace

vccore::VCSession refreshSession(const std::shared_ptr<supabase::SupabaseClient>& client,
                                 const vccore::VCSession& session) {
    // Both checks stay outside the try block, so their exceptions are not logged and reported a
    // second time below.
    auto& backendClient = backend::requireClient(client, kClassPrefix, kMethodName);
    backend::requireOnline(velmodels::String::noInternetConnectionSetSession);
    try {
        auto refreshed = backendClient.auth().refreshSession(session.refreshToken);
        return vccore::VCSession{refreshed.accessToken, refreshed.refreshToken};
    } catch (...) {
        auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kMethodName, vccommon::String::error(error),
                                                vccommon::LogLevel::error(error));
        backend::reportError(velmodels::String::supabaseRefreshSession, backend::errorParameters(error));
        if (isRateLimited(error)) {
            throw vccore::SessionRefreshRateLimited();
        }
        // The handler inside isRateLimited has ended by now, so this rethrows the original
        // exception with its type intact.
        throw;
    }
}

vccore::VCSession SupabaseClientSessionRefresher::refreshSession(const vccore::VCSession& session) {
    // The qualification is needed: the member of the same name hides the free function.
    return vc::refreshSession(InjectedValues::supabaseClient().get(), session);
}

}  // namespace vc

namespace InjectedValues {

velinjected::Slot<std::shared_ptr<vc::NativeSessionRefreshing>>& nativeSessionRefreshing() {
    // Built once, thread-safely, and never destroyed, so code running during process exit can
    // still use the slot.
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vc::NativeSessionRefreshing>>(
        [] { return std::make_shared<vc::SupabaseClientSessionRefresher>(); });
    return slot;
}

}  // namespace InjectedValues
