/*
 * Wraps backend calls made on a client's behalf: anonymous sign-in, the device upsert and account
 * deletion, plus a status read that makes no request of its own. The three requests check for a
 * client first and connectivity second, so a missing client is the failure reported even while
 * offline. The upsert and the status read share one expiry test, so a session shown as expired is
 * also one the upsert refuses. No state is kept between calls.
 */
#include "VeloraCloud/identity/RemoteProcedures.hpp"

#include "VelModels/Strings.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

// The least session lifetime, in seconds, a request that cannot refresh needs.
constexpr std::int64_t kMinimumSecondsLeft = 30;

// The server's expires_at may be any 64-bit integer: the session's own
// expiry check measures the time left without overflowing.
bool hasMinimumTimeLeft(const supabase::Session& session, std::int64_t now) {
    // A margin of 29 makes the limit inclusive: with exactly 30 seconds left the session still
    // passes, with 29 it does not.
    return !session.isExpired(now, kMinimumSecondsLeft - 1);
}

}  // namespace

supabase::Session signInAnonymously(const std::shared_ptr<supabase::SupabaseClient>& client,
                                    const foundation::UUID& deviceID, const std::string& platform,
                                    const std::string& deviceLanguage) {
    auto& backendClient = backend::requireClient(client, "SupabaseClient+signInAnonymously",
                                                 "signInAnonymously(deviceID:platform:deviceLanguage:)");
    backend::requireOnline(velmodels::String::noInternetConnectionAnonymousSignIn);
    // Each inner pair starts with a string, so the JSON library builds an object from the list; an
    // entry without a string key would turn the whole value into an array.
    nlohmann::json metadata{
        {"device_id", deviceID.lowercasedString()}, {"platform", platform}, {"device_language", deviceLanguage}};
    return backendClient.auth().signInAnonymously(std::move(metadata));
}

void upsertInstallation(const std::shared_ptr<supabase::SupabaseClient>& client, const UpsertPayload& value) {
    constexpr char classPrefix[] = "SupabaseClient+upsert";
    constexpr char methodName[] = "upsertInstallation(value:)";
    auto& backendClient = backend::requireClient(client, classPrefix, methodName);
    backend::requireOnline(velmodels::String::noInternetConnectionUpsertInst);

    // Read as it stands, with no refresh attempted. An absent session and one about to expire end
    // in the same sessionFailure, before anything is logged or sent.
    auto session = backendClient.auth().currentSession();
    if (!session || !hasMinimumTimeLeft(*session, backend::secondsNow(backendClient))) {
        throw InternalError::sessionFailure();
    }
    // Holds only a reference to the caller's record, so it must not outlive this call. The log
    // line and the request are both built from it.
    SupabasePayloadModel parameters{value};
    vccommon::VelLogger::logWithClassPrefix(
        classPrefix, methodName, "calling device_and_installations_handler... params = " + parameters.description(),
        vccommon::LogLevel::info());
    backendClient.rpc("handle_device_installations_upsertion", parameters.encoded()).execute();
    vccommon::VelLogger::logWithClassPrefix(classPrefix, methodName, "device_and_installations_handler successful",
                                            vccommon::LogLevel::info());
}

void deleteUser(const std::shared_ptr<supabase::SupabaseClient>& client) {
    auto& backendClient = backend::requireClient(client, "SupabaseClient+delete", "deleteUser()");
    backend::requireOnline(velmodels::String::noInternetConnectionDeleteAccount);
    // Only the remote procedure runs here; clearing the local session is left to the caller.
    backendClient.rpc("handle_user_deletion").execute();
}

// A null client becomes an error status here instead of the exception the other functions throw,
// and connectivity is not checked.
Debug_SessionStatus debug_getSessionStatus(const std::shared_ptr<supabase::SupabaseClient>& client) {
    if (!client) {
        vccommon::VelLogger::logWithClassPrefix("SupabaseClient+DebugSession", "debug_getSessionStatus()",
                                                "No supabaseClient", vccommon::LogLevel::debug());
        return Debug_SessionStatus::error();
    }
    auto session = client->auth().currentSession();
    if (!session) {
        return Debug_SessionStatus::noSession();
    }
    if (!hasMinimumTimeLeft(*session, backend::secondsNow(*client))) {
        // The local optional is a copy, so moving out of it leaves the client's own session
        // intact.
        return Debug_SessionStatus::expiredSession(std::move(*session));
    }
    return Debug_SessionStatus::hasSession(std::move(*session));
}

}  // namespace vc
