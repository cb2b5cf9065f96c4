#include "VeloraCloud/identity/AuthStateListener.hpp"

#include "Foundation/Date.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/ClaimsMonitorSlot.hpp"
#include "VeloraCloud/identity/SetSession.hpp"
#include "VeloraCloud/identity/StoredIdentity.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SupabaseClient+setup";

// Changes with other events are logged and go no further, leaving the store as it is.
bool recordsSession(supabase::AuthChangeEvent event) {
    return event == supabase::AuthChangeEvent::initialSession || event == supabase::AuthChangeEvent::signedIn ||
           event == supabase::AuthChangeEvent::tokenRefreshed;
}

// The fallback is the smallest possible date, so a token without a readable expiry never counts as
// newer. If neither can be read, the two are equal and the incoming session is written.
foundation::Date expiryOrDistantPast(const std::string& accessToken) {
    return vccore::expiresAt(accessToken).value_or(foundation::Date::fromMicrosecondsSince1970(INT64_MIN));
}

// A session the client has replaced or dropped since: a replacement comes
// with its own change, or is stored by whoever made it; a dropped session was
// ended, and storing it again would bring it back after a local sign-out has
// cleared the store, so the next sign-in would take it for a live session.
bool isNoLongerHeld(const supabase::Session& session, const AuthStateListener::CurrentSession& currentSession) {
    if (!currentSession) {
        return false;
    }
    const auto current = currentSession();
    return !current || current->accessToken != session.accessToken;
}

}  // namespace

AuthStateListener::AuthStateListener(std::shared_ptr<supabase::AuthStateChangeStream> stream,
                                     CurrentSession currentSession)
    : thread_([stream = std::move(stream), currentSession = std::move(currentSession)](std::stop_token stop) {
          while (auto change = stream->next(stop)) {
              handle(*change, currentSession);
          }
      }) {}

AuthStateListener::~AuthStateListener() {
    // The last owner of the client may let go of it on the listener's own
    // thread (it reads the client slot); joining itself would deadlock.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // The stop must be requested before detaching, because the jthread destructor does so only
        // for a joinable thread. On other threads that destructor stops and joins by itself.
        thread_.request_stop();
        thread_.detach();
    }
}

void AuthStateListener::handle(const supabase::AuthStateChange& change) { handle(change, {}); }

void AuthStateListener::handle(const supabase::AuthStateChange& change, const CurrentSession& currentSession) {
    vccommon::VelLogger::logWithClassPrefix(kClassPrefix, "setup(supabaseBaseURL:supabaseKey:)",
                                            "auth.authStateChanges: event: " + supabase::eventName(change.event) +
                                                ", session: " + describe(change.session),
                                            vccommon::LogLevel::notice());
    if (!recordsSession(change.event)) {
        return;
    }
    if (!record(change.session, currentSession)) {
        return;
    }
    if (change.session && vccore::isJwtValidForReconnect(change.session->accessToken)) {
        if (auto monitor = InjectedValues::claimsMonitor().get()) {
            monitor->flagPotentialReconnect();
        }
    }
}

void AuthStateListener::recordSession(const std::optional<supabase::Session>& session,
                                      const std::shared_ptr<supabase::SupabaseClient>&) {
    record(session, {});
}

bool AuthStateListener::record(const std::optional<supabase::Session>& session, const CurrentSession& currentSession) {
    constexpr char methodName[] = "recordSession(session:client:)";
    constexpr char kNotRecorded[] = "Not recorded: the client no longer holds this session.";
    if (!session) {
        return true;
    }
    const auto noLongerHeld = [&] {
        if (!isNoLongerHeld(*session, currentSession)) {
            return false;
        }
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, kNotRecorded, vccommon::LogLevel::notice());
        return true;
    };
    // Nor is the client synced from the store for it: it has moved on.
    if (noLongerHeld()) {
        return false;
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
            return true;
        }
    }
    // Checked and written under the lock the session's other writers take: a
    // flow that replaces the session stores the replacement after the client
    // holds it, so either the replacement is seen here or it is written after.
    // The log line waits for the lock's release: it reaches the host's
    // logger, which may itself store or clear a session.
    {
        std::lock_guard lock(storedSessionWrites());
        if (!isNoLongerHeld(*session, currentSession)) {
            recorder.setValue(vccore::VCSession{session->accessToken, session->refreshToken});
            return true;
        }
    }
    vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, kNotRecorded, vccommon::LogLevel::notice());
    return false;
}

std::string AuthStateListener::describe(const std::optional<supabase::Session>& session) {
    if (!session) {
        return "nil";
    }
    return "Session(user: " + session->user.id + ", expiresAt: " + std::to_string(session->expiresAt) + ")";
}

}  // namespace vc
