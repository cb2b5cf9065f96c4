/*
 * Checks how an organization user record is coded as JSON and which local table it declares. Empty
 * optionals are left out of the JSON, so an unknown flag stays distinct from false.
 */
#include <gtest/gtest.h>

#include "VeloraCloud/models/OrganizationUser.hpp"

namespace {

using nlohmann::json;
using VelUserCore::OrganizationUser;

TEST(OrganizationUserTest, MemberwiseConstructionAndCoding) {
    const OrganizationUser inactive("o1", "u1", "admin", false, std::nullopt);
    EXPECT_EQ(vccommon::encodeJSON(inactive),
              json({{"id", "o1"}, {"user_id", "u1"}, {"role_name", "admin"}, {"is_active", false}}));
    const OrganizationUser unknown("o1", "u1", "admin", std::nullopt, std::nullopt);
    EXPECT_FALSE(vccommon::encodeJSON(unknown).contains("is_active"));
    EXPECT_NE(inactive, unknown);

    // A row with only an id decodes; each missing key becomes an empty optional.
    EXPECT_EQ(vccommon::decodeJSON<OrganizationUser>(json{{"id", "o2"}}),
              OrganizationUser("o2", std::nullopt, std::nullopt, std::nullopt, std::nullopt));

    const auto dated = vccommon::decodeJSON<OrganizationUser>(
        json::parse(R"({"id":"o3","updated_at":"2024-05-01T10:00:00.000000Z"})"));
    // 10:00 UTC on 2024-05-01 is 1714557600 seconds after the epoch, given here in microseconds.
    EXPECT_EQ(dated.updatedAt, foundation::Date::fromMicrosecondsSince1970(1714557600000000));
}

TEST(OrganizationUserTest, LocalOnlyTableOfFourColumns) {
    const powersync::Table table = OrganizationUser::table();
    EXPECT_EQ(table.name, "organization_user");
    EXPECT_TRUE(table.localOnly);
    EXPECT_EQ(table.columns, (std::vector<powersync::Column>{
                                 powersync::Column::text("user_id"), powersync::Column::text("role_name"),
                                 powersync::Column::integer("is_active"), powersync::Column::text("updated_at")}));
    // Five keys: the four columns above and id.
    EXPECT_EQ(vccommon::CodingKeys<OrganizationUser>::allCases().size(), 5u);
}

}  // namespace
