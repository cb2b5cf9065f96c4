#include "VeloraCloud/identity/AuthStateListener.hpp"

#include "Foundation/Date.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/ClaimsMonitorSlot.hpp"
#include "VeloraCloud/identity/SetSession.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SupabaseClient+setup";

bool recordsSession(supabase::AuthChangeEvent event) {
    return event == supabase::AuthChangeEvent::initialSession || event == supabase::AuthChangeEvent::signedIn ||
           event == supabase::AuthChangeEvent::tokenRefreshed;
}

foundation::Date expiryOrDistantPast(const std::string& accessToken) {
    return vccore::expiresAt(accessToken).value_or(foundation::Date::fromMicrosecondsSince1970(INT64_MIN));
}

}  // namespace

AuthStateListener::AuthStateListener(std::shared_ptr<supabase::AuthStateChangeStream> stream)
    : thread_([stream = std::move(stream)](std::stop_token stop) {
          while (auto change = stream->next(stop)) {
              handle(*change);
          }
      }) {}

AuthStateListener::~AuthStateListener() {
    // The last owner of the client may let go of it on the listener's own
    // thread (it reads the client slot); joining itself would deadlock.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.request_stop();
        thread_.detach();
    }
}

void AuthStateListener::handle(const supabase::AuthStateChange& change) {
    vccommon::VelLogger::logWithClassPrefix(kClassPrefix, "setup(supabaseBaseURL:supabaseKey:)",
                                            "auth.authStateChanges: event: " + supabase::eventName(change.event) +
                                                ", session: " + describe(change.session),
                                            vccommon::LogLevel::notice());
    if (!recordsSession(change.event)) {
        return;
    }
    recordSession(change.session);
    if (change.session && vccore::isJwtValidForReconnect(change.session->accessToken)) {
        if (auto monitor = InjectedValues::claimsMonitor().get()) {
            monitor->flagPotentialReconnect();
        }
    }
}

void AuthStateListener::recordSession(const std::optional<supabase::Session>& session,
                                      const std::shared_ptr<supabase::SupabaseClient>&) {
    constexpr char methodName[] = "recordSession(session:client:)";
    if (!session) {
        return;
    }
    auto& recorder = vccore::SessionRecorder::shared();
    if (auto stored = recorder.getValue(0)) {
        if (expiryOrDistantPast(stored->accessToken) > expiryOrDistantPast(session->accessToken)) {
            vccommon::VelLogger::logWithClassPrefix(
                kClassPrefix, methodName,
                "Prevented overwriting a newer session. Syncing SupabaseClient with the newer stored session instead.",
                vccommon::LogLevel::notice());
            try {
                setSession(InjectedValues::supabaseClient().get(), *stored);
            } catch (...) {
                auto error = std::current_exception();
                vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, vccommon::String::error(error),
                                                        vccommon::LogLevel::error(error));
            }
            return;
        }
    }
    recorder.setValue(vccore::VCSession{session->accessToken, session->refreshToken});
}

std::string AuthStateListener::describe(const std::optional<supabase::Session>& session) {
    if (!session) {
        return "nil";
    }
    return "Session(user: " + session->user.id + ", expiresAt: " + std::to_string(session->expiresAt) + ")";
}

}  // namespace vc
