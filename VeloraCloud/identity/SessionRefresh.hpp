#pragma once

#include <memory>

#include "Supabase/SupabaseClient.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// Refreshes a session with the backend client.
class NativeSessionRefreshing {
public:
    virtual ~NativeSessionRefreshing() = default;
    virtual vccore::VCSession refreshSession(const vccore::VCSession& session) = 0;
};

// Refreshes `session` with its refresh token, once. Throws
// InternalError::noClient / noInternetConnection (reported as usual),
// vccore::SessionRefreshRateLimited when the backend answers 429 or
// "over_request_rate_limit", and every other failure unchanged; each refusal
// is logged and reported.
vccore::VCSession refreshSession(const std::shared_ptr<supabase::SupabaseClient>& client,
                                 const vccore::VCSession& session);

// Refreshes through the client in the supabaseClient slot, looked up at each
// refresh, so a refresh attempted before setup does not stay without a client.
class SupabaseClientSessionRefresher : public NativeSessionRefreshing {
public:
    vccore::VCSession refreshSession(const vccore::VCSession& session) override;
};

}  // namespace vc

namespace InjectedValues {

// What the session refresher refreshes with; not exported to hosts. Its
// default, a SupabaseClientSessionRefresher, is built once, on first use.
velinjected::Slot<std::shared_ptr<vc::NativeSessionRefreshing>>& nativeSessionRefreshing();

}  // namespace InjectedValues
