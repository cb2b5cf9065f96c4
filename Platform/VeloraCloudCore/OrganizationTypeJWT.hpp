#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vccore {

// The kinds of organisation an access token's organisation-type claim names,
// each chosen by its text: "business", "personal", "education", "anonymous".
enum class OrganizationTypeJWT : std::uint8_t { business, personal, education, anonymous };

constexpr std::string_view rawValue(OrganizationTypeJWT type) {
    switch (type) {
        case OrganizationTypeJWT::business: return "business";
        case OrganizationTypeJWT::personal: return "personal";
        case OrganizationTypeJWT::education: return "education";
        case OrganizationTypeJWT::anonymous: return "anonymous";
    }
    return "personal";
}

// The case whose text equals `text` exactly, or none.
constexpr std::optional<OrganizationTypeJWT> organizationTypeJWT(std::string_view text) {
    for (auto type : {OrganizationTypeJWT::business, OrganizationTypeJWT::personal, OrganizationTypeJWT::education,
                      OrganizationTypeJWT::anonymous}) {
        if (rawValue(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace vccore
