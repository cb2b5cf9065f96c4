/*
 * Converts a session to and from JSON through the two functions nlohmann finds by
 * argument-dependent lookup.
 */
#include "VeloraCloudCore/VCSession.hpp"

#include <nlohmann/json.hpp>

namespace vccore {

void to_json(nlohmann::json& json, const VCSession& session) {
    json = {{"accessToken", session.accessToken}, {"refreshToken", session.refreshToken}};
}

void from_json(const nlohmann::json& json, VCSession& session) {
    // at() throws when the key is missing.
    session.accessToken = json.at("accessToken").get<std::string>();
    session.refreshToken = json.at("refreshToken").get<std::string>();
}

}  // namespace vccore
