/*
 * Pins how an agent record reads `skill_ids` and `connector_slugs`, which may arrive as a list of
 * texts or as one text but are held as a single optional text. Each parameter case is decoded into
 * both fields, encoded, and decoded again to show that the stored text is stable. Separate tests
 * cover the values that are refused and the shape of the table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "VeloraCloud/models/agent/AgentRecord.hpp"

namespace {

using Agent::AgentRecord;
using nlohmann::json;

struct ListOrTextCase {
    const char* name;
    json value;  // what "skill_ids" and "connector_slugs" hold; discarded() leaves the key out
    // A list is stored as its JSON text, a text as it came, and null or a missing key as nullopt.
    std::optional<std::string> stored;

    // gtest finds this through argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const ListOrTextCase& c, std::ostream* os) { *os << c.name; }
};

class AgentListOrTextTest : public ::testing::TestWithParam<ListOrTextCase> {};

TEST_P(AgentListOrTextTest, BothFieldsFollowTheRuleAndSurviveARecode) {
    const ListOrTextCase& c = GetParam();
    json object{{"id", "a1"}};
    // A discarded value marks the missing key, which keeps that case distinct from an explicit
    // null.
    if (!c.value.is_discarded()) {
        object["skill_ids"] = c.value;
        object["connector_slugs"] = c.value;
    }
    const AgentRecord agent = vccommon::decodeJSON<AgentRecord>(object);
    EXPECT_EQ(agent.skillIds, c.stored);
    EXPECT_EQ(agent.connectorSlugs, c.stored);

    // Encoded, the fields are single texts; the text attempt takes them back unchanged.
    const json encoded = vccommon::encodeJSON(agent);
    if (c.stored) {
        EXPECT_EQ(encoded.at("skill_ids"), *c.stored);
    } else {
        // An empty field is left out of the object rather than written as null.
        EXPECT_FALSE(encoded.contains("skill_ids"));
    }
    // The list a, b is stored as the text ["a","b"] and encoded as one JSON string. Decoding that
    // string must not parse it as a list again or escape it a second time.
    EXPECT_EQ(vccommon::decodeJSON<AgentRecord>(encoded), agent);
}

// Slashes are escaped only when a list is turned into text: the element github/issues becomes
// github\/issues, while the same plain text stays untouched. Non-ASCII letters are kept as they
// are. The case names become part of the test names, so they must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, AgentListOrTextTest,
    ::testing::Values(ListOrTextCase{"list", json::array({"a", "b"}), R"(["a","b"])"},
                      ListOrTextCase{"emptyList", json::array(), "[]"},
                      ListOrTextCase{"plainText", "a,b", "a,b"},
                      ListOrTextCase{"textWithSlash", "github/issues", "github/issues"},
                      ListOrTextCase{"listWithSlash", json::array({"github/issues"}), R"(["github\/issues"])"},
                      ListOrTextCase{"listWithEscapesAndUnicode", json::array({"q\"\\\n", "Zürich"}),
                                     "[\"q\\\"\\\\\\n\",\"Zürich\"]"},
                      ListOrTextCase{"null", nullptr, std::nullopt},
                      ListOrTextCase{"missing", json(json::value_t::discarded), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentRecordTest, AValueNeitherListOfTextsNorTextFailsWithTheTextsTypeError) {
    for (const char* column : {"skill_ids", "connector_slugs"}) {
        // One wrong element spoils the whole list: ["a", 5] is refused rather than shortened to
        // ["a"]. The reported error is the one from reading the value as text, even when the value
        // was a list.
        for (const json& value : {json(5), json::array({5}), json::array({"a", 5}), json(true), json::object()}) {
            SCOPED_TRACE(std::string(column) + " = " + value.dump());
            try {
                vccommon::decodeJSON<AgentRecord>(json{{"id", "a1"}, {column, value}});
                ADD_FAILURE() << "decoded";
            } catch (const vccommon::RecordDecodingError& error) {
                EXPECT_EQ(error.kind(), vccommon::RecordDecodingError::Kind::typeMismatch);
                EXPECT_EQ(error.column(), column);
                EXPECT_NE(error.detail().find("expected a string"), std::string::npos) << error.detail();
            }
        }
    }
}

TEST(AgentRecordTest, OwnTableNameAndThirteenColumns) {
    EXPECT_EQ(AgentRecord::tableName(), "agents");
    const powersync::Table table = AgentRecord::table();
    EXPECT_EQ(table.name, "agents");
    // The id is not among these columns. The flag `is_active` is the one integer column, the rest
    // being text.
    ASSERT_EQ(table.columns.size(), 13u);
    for (const auto& column : table.columns) {
        EXPECT_EQ(column.type, column.name == "is_active" ? powersync::ColumnType::integer : powersync::ColumnType::text)
            << column.name;
    }
}

}  // namespace
