/*
 * Runs the two OAuth flows, a plain sign-in and the linking of an identity to an anonymous user.
 * Both first require a client and a connection, then use the same callback address. Signing in is
 * left whole to the client, while linking is done step by step here so that its failures can be
 * logged and one of them translated.
 */
#include "VeloraCloud/identity/OAuthSignIn.hpp"

#include <exception>

#include "Foundation/Error.hpp"
#include "Supabase/AuthError.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/identity/BackendClientRules.hpp"
#include "VeloraCloud/identity/WebAuthenticator.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"

namespace vc {

namespace {

constexpr char kClassPrefix[] = "SupabaseClient+extension";
constexpr char kIdentityAlreadyExists[] = "identity_already_exists";

// Everything but apple maps to google, so a further provider needs its own branch.
supabase::Provider clientProvider(Provider provider) {
    return provider == Provider::apple ? supabase::Provider::apple : supabase::Provider::google;
}

// The reference is good only while the caller's shared pointer keeps the client alive. A missing
// client is reported before a missing connection.
supabase::SupabaseClient& requireUsableClient(const std::shared_ptr<supabase::SupabaseClient>& client) {
    if (!client) throw InternalError::noClient();
    if (!backend::isOnline()) throw InternalError::noInternetConnection();
    return *client;
}

bool isAnonymousUser(supabase::AuthClient& auth) {
    try {
        return auth.session().user.isAnonymous;
    } catch (...) {
        // A session that cannot be had counts as not anonymous, so linkWith() answers both cases
        // with noAnonymousUserId.
        return false;
    }
}

}  // namespace

const std::string& loginCallbackURL() {
    static const std::string& url = *new std::string("co.velora.user-management://login-callback/");
    return url;
}

supabase::Session signInWith(const std::shared_ptr<supabase::SupabaseClient>& client, Provider provider) {
    auto& auth = requireUsableClient(client).auth();
    return auth.signInWithOAuth(clientProvider(provider), loginCallbackURL());
}

supabase::Session linkWith(const std::shared_ptr<supabase::SupabaseClient>& client, Provider provider) {
    auto& auth = requireUsableClient(client).auth();
    if (!isAnonymousUser(auth)) throw InternalError::noAnonymousUserId();

    constexpr char methodName[] = "linkWith(provider:)";
    try {
        const auto page = auth.getLinkIdentityURL(clientProvider(provider), loginCallbackURL());
        const auto callback = WebAuthenticator::authenticate(page.url, loginCallbackURL());
        // The browser's callback must reach the client before the refresh. The session this call
        // returns is dropped; the caller gets the refreshed one.
        auth.session(callback);
        return auth.refreshSession();
    } catch (const supabase::AuthError& error) {
        // Both the kind and the code must match. The same code on another kind of error takes the
        // general path below, logged as an error and rethrown.
        if (error.kind() == supabase::AuthError::Kind::pkceGrantCodeExchange &&
            error.errorCode() == kIdentityAlreadyExists) {
            vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName,
                                                    "Identity already linked: " + error.message(),
                                                    vccommon::VelLogger::Level::info());
            throw InternalError::alreadylinkedFailure(provider);
        }
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, "error = " + error.description(),
                                                vccommon::VelLogger::Level::error(error));
        // A bare throw passes on the original exception object, with its type and details.
        throw;
    } catch (...) {
        const auto error = std::current_exception();
        vccommon::VelLogger::logWithClassPrefix(kClassPrefix, methodName, "error = " + foundation::describe(error),
                                                vccommon::VelLogger::Level::error(error));
        throw;
    }
}

}  // namespace vc
