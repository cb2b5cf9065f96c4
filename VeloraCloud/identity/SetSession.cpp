/*
 * Installs a known token pair in the backend client and sorts a refused call into two outcomes:
 * the refresh token is dead, or anything else. On failure setSession hands the exception to
 * isRefreshTokenInvalid, which also reports an event for the kind of auth error. Only when that
 * answers false does setSession add its general event, so an auth error that leaves the token
 * usable yields two events, and a lost session yields one.
 */
#include "VeloraCloud/identity/SetSession.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "VelModels/Strings.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SupabaseClient+setSession";
constexpr char kMethodName[] = "setSession(session:)";

// The server codes that mean the refresh token will never work again.
bool isRefreshTokenInvalidCode(std::string_view code) {
    // Matched exactly and case-sensitively. An empty code, which stands in when the error carries
    // none, matches nothing, so such an error does not condemn the token.
    static constexpr std::array<std::string_view, 5> codes{
        "user_not_found", "session_not_found", "session_expired", "refresh_token_not_found",
        "refresh_token_already_used"};
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

vccore::VCSession setSession(const std::shared_ptr<supabase::SupabaseClient>& client,
                             const vccore::VCSession& session) {
    auto& backendClient = backend::requireClient(client, kClassPrefix, kMethodName);
    backend::requireOnline(velmodels::String::noInternetConnectionSetSession);
    try {
        auto current = backendClient.auth().setSession(session.accessToken, session.refreshToken);
        // Built from what the client holds now, not from the argument, because the client may have
        // exchanged the tokens during the call. A caller that keeps the old pair could be left
        // with a used refresh token.
        return vccore::VCSession{current.accessToken, current.refreshToken};
    } catch (...) {
        auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, kMethodName, vccommon::String::error(error),
                                                vccommon::LogLevel::error(error));
        if (isRefreshTokenInvalid(error)) {
            throw SetSessionError::refreshTokenInvalid();
        }
        backend::reportError(velmodels::String::supabaseSetSession, backend::errorParameters(error));
        throw SetSessionError::unknown();
    }
}

// Recovers the error's type by rethrowing it, so `error` must not be null: std::rethrow_exception
// has undefined behaviour for a null pointer. Since it reports as it classifies, asking twice
// about one error reports its event twice.
bool isRefreshTokenInvalid(const std::exception_ptr& error) {
    using Kind = supabase::AuthError::Kind;
    namespace S = velmodels::String;
    try {
        std::rethrow_exception(error);
    } catch (const supabase::AuthError& authError) {
        switch (authError.kind()) {
            case Kind::weakPassword:
                backend::reportError(S::supabaseWeakPassword);
                return false;
            case Kind::api: {
                // A missing code becomes "" and a missing status 0 in the event. Only the code
                // decides the answer: status 400 with session_not_found gives true, status 500
                // without a code gives false.
                const std::string code = authError.errorCode().value_or("");
                backend::reportError(S::setSessionAPI(authError.statusCode().value_or(0), code, authError.message()),
                                     nlohmann::json{{S::msg, authError.message()}});
                return isRefreshTokenInvalidCode(code);
            }
            case Kind::pkceGrantCodeExchange:
                backend::reportError(S::supabasePKCE(authError.errorCode().value_or(""),
                                                     authError.error().value_or(""), authError.message()));
                return false;
            case Kind::implicitGrantRedirect:
                backend::reportError(S::invalidImplicitGrantFlowURL, nlohmann::json{{S::error, authError.message()}});
                // Treated as a lost session without consulting a server code, as are a malformed
                // JWT and a missing session below; setSession then throws refreshTokenInvalid.
                return true;
            case Kind::missingExpClaim:
                backend::reportError(S::supabaseMissingExpClaim);
                return false;
            case Kind::malformedJWT:
                backend::reportError(S::supabaseMalformedJWT);
                return true;
            case Kind::missingURL:
                backend::reportError(S::supabaseAuthMissingURL);
                return false;
            case Kind::invalidRedirectScheme:
                backend::reportError(S::supabaseInvalidRedirectScheme);
                return false;
            case Kind::sessionMissing:
                backend::reportError(S::supabaseSessionNotFound);
                return true;
        }
        // Reached only by a kind without a case above, since each case returns. With no default
        // label, compilers can warn when an enumerator is left out.
        backend::reportError(S::supabaseRefreshDiscarded);
        return false;
    } catch (...) {
        // Not reported here; setSession sends its general event for it.
        return false;
    }
}

}  // namespace vc
