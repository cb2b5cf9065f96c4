#pragma once

#include <optional>
#include <string>

#include "VeloraCloud/records/UpsertData.hpp"

namespace vc {

// What a successful upsert sent, and under which session identity: a run
// whose snapshot equals the last one has nothing new to send.
struct UpsertSnapshot {
    // The token's "user_id" claim; for a token that is no readable JWT, the
    // whole token, so that any new token counts as a new identity.
    std::optional<std::string> userIdentity;
    std::optional<std::string> sessionIdentity;  // the "session_id" claim
    std::optional<bool> isAnonymous;             // the "is_anonymous" claim
    UpsertData data;

    UpsertSnapshot(const std::optional<std::string>& accessToken, UpsertData data);

    bool operator==(const UpsertSnapshot&) const = default;
};

}  // namespace vc
