#pragma once

#include <functional>

#include "VeloraCloud/identity/SessionRefreshing.hpp"

namespace vc {

// Refreshes through the nativeSessionRefreshing slot (looked up at each
// refresh) and records the refreshed session in the session store. Holds no
// lock and serialises nothing: overlapping refreshes both run.
class SessionRefresher : public SessionRefreshing {
public:
    using WriteSession = std::function<void(const vccore::VCSession&)>;

    // Empty: the session store's write.
    explicit SessionRefresher(WriteSession writeSessionToLocalStore = {});

    // Nothing is written when the refresh fails.
    vccore::VCSession refresh(const vccore::VCSession& session) override;

private:
    WriteSession writeSessionToLocalStore_;
};

}  // namespace vc
