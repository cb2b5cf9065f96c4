#pragma once

#include <exception>
#include <memory>

#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/identity/SetSessionError.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// Puts a known session into the backend client so that its later requests
// run as that session, and returns the session the client holds afterwards.
// Throws InternalError::noClient / noInternetConnection (reported as usual),
// SetSessionError::refreshTokenInvalid when the backend no longer accepts the
// refresh token, and SetSessionError::unknown for every other refusal; each
// refusal is logged and reported.
vccore::VCSession setSession(const std::shared_ptr<supabase::SupabaseClient>& client,
                             const vccore::VCSession& session);

// Whether `error` says the session's refresh token is no longer valid. For an
// auth error it also reports the event of the error's kind; any other error
// is simply not one.
bool isRefreshTokenInvalid(const std::exception_ptr& error);

}  // namespace vc
