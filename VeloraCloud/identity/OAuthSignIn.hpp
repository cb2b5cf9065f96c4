#pragma once

#include <memory>
#include <string>

#include "Supabase/Session.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/common/Provider.hpp"

namespace vc {

// Where both OAuth flows send the browser back to.
const std::string& loginCallbackURL();

// Signs in with `provider` through the client's own OAuth web flow and returns
// the new session. Throws InternalError::noClient without a client and
// InternalError::noInternetConnection while offline; the flow's own failures
// (cancellation included) come through unchanged. Nothing is logged.
supabase::Session signInWith(const std::shared_ptr<supabase::SupabaseClient>& client, Provider provider);

// Links `provider`'s identity to the client's anonymous user in a web
// authentication, then returns the client's session, refreshed. Throws
// noClient and noInternetConnection as signInWith does, noAnonymousUserId when
// the client has no session or its user is not anonymous, and
// alreadylinkedFailure(provider) when the identity belongs to another user;
// every other failure is logged and thrown unchanged.
supabase::Session linkWith(const std::shared_ptr<supabase::SupabaseClient>& client, Provider provider);

}  // namespace vc
