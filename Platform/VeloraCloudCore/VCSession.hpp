#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vccore {

// The stored session: an access token and a refresh token. Both are secrets;
// nothing in this library prints them.
struct VCSession {
    std::string accessToken;
    std::string refreshToken;

    bool operator==(const VCSession&) const = default;
};

// JSON form {"accessToken": ..., "refreshToken": ...}; anything else throws
// nlohmann::json::exception.
void to_json(nlohmann::json& json, const VCSession& session);
void from_json(const nlohmann::json& json, VCSession& session);

}  // namespace vccore
