#pragma once

#include "Supabase/Session.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// The stored form of a backend client session: its access and refresh tokens.
inline vccore::VCSession makeVCSession(const supabase::Session& session) {
    return vccore::VCSession{session.accessToken, session.refreshToken};
}

}  // namespace vc
