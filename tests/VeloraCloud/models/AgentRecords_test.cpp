/*
 * Checks the JSON rules of the agent records at their edges: full-range integers, the difference
 * between a set and an empty optional, and the refusal of wrongly typed values. Most tests decode
 * a small object, compare the field, and encode the record again to see which keys appear.
 * `expectDecodingFails` handles the refusals by checking which column the error names.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/AllRecordTypes.hpp"

namespace {

using nlohmann::json;
using vccommon::decodeJSON;
using vccommon::encodeJSON;
using vccommon::RecordDecodingError;

// Passes only if decoding throws a RecordDecodingError for the given column. Another exception
// type is not caught here and fails the test itself.
template <class R>
void expectDecodingFails(const json& object, const char* column) {
    SCOPED_TRACE(object.dump());
    try {
        decodeJSON<R>(object);
        ADD_FAILURE() << "decoded";
    } catch (const RecordDecodingError& error) {
        EXPECT_EQ(error.column(), column);
    }
}

TEST(AgentRecordsTest, FollowupOrdinalKeepsEvery64BitValueAndRefusesOthers) {
    // The two extremes cannot both survive a detour through a double, which holds whole numbers
    // exactly only up to 2^53.
    for (std::int64_t ordinal : {INT64_MAX, INT64_MIN, std::int64_t{0}}) {
        const auto followup = decodeJSON<Agent::AgentMessageFollowup>(json{{"id", "f1"}, {"ordinal", ordinal}});
        EXPECT_EQ(followup.ordinal, ordinal);
        EXPECT_EQ(encodeJSON(followup).at("ordinal").get<std::int64_t>(), ordinal);
    }
    EXPECT_EQ(vccommon::CodingKeys<Agent::AgentMessageFollowup>::fromStringValue("ordinal")->kind,
              vccommon::FieldKind::optionalInt64);
    // A fraction is refused rather than cut to 1, and a numeric text is not converted.
    expectDecodingFails<Agent::AgentMessageFollowup>(json{{"id", "f1"}, {"ordinal", 1.5}}, "ordinal");
    expectDecodingFails<Agent::AgentMessageFollowup>(json{{"id", "f1"}, {"ordinal", "1"}}, "ordinal");
    // This number is INT64_MAX + 1, which JSON parsing keeps as an unsigned value. It has to fail
    // instead of wrapping round to INT64_MIN.
    expectDecodingFails<Agent::AgentMessageFollowup>(json::parse(R"({"id":"f1","ordinal":9223372036854775808})"),
                                                     "ordinal");
}

TEST(AgentRecordsTest, FalseAndNoneAreDifferentValues) {
    const auto selectedFalse = decodeJSON<Agent::AgentMessageOption>(json{{"id", "o1"}, {"is_selected", false}});
    const auto selectedNone = decodeJSON<Agent::AgentMessageOption>(json{{"id", "o1"}});
    EXPECT_NE(selectedFalse, selectedNone);
    // A false is a value and is written; an empty flag leaves no key behind.
    EXPECT_EQ(encodeJSON(selectedFalse), json({{"id", "o1"}, {"is_selected", false}}));
    EXPECT_EQ(encodeJSON(selectedNone), json({{"id", "o1"}}));

    // The two connectors differ only in the last argument, false against nullopt.
    const Agent::ComposioConnector noAuthFalse("c1", "gh", "GitHub", std::nullopt, std::nullopt, std::nullopt, 3,
                                               std::nullopt, false);
    const Agent::ComposioConnector noAuthNone("c1", "gh", "GitHub", std::nullopt, std::nullopt, std::nullopt, 3,
                                              std::nullopt, std::nullopt);
    EXPECT_NE(noAuthFalse, noAuthNone);
    // Equal hashes would be legal for unequal records, but this pins that an empty flag and false
    // are hashed differently.
    EXPECT_NE(std::hash<Agent::ComposioConnector>{}(noAuthFalse), std::hash<Agent::ComposioConnector>{}(noAuthNone));

    const Agent::AgentUserMessageFile fileNone("f1", "m1", std::nullopt, std::nullopt, std::nullopt);
    const Agent::AgentUserMessageFile fileEmpty("f1", "m1", "", std::nullopt, std::nullopt);
    // An empty text is likewise a value of its own, not the same as no text.
    EXPECT_NE(fileNone, fileEmpty);
}

TEST(AgentRecordsTest, ConnectorSyncUpdatedAtIsTheAPIFormOrEmpty) {
    Agent::ComposioConnector connector("c1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(connector.syncUpdatedAt(), "");
    // The instant is 10:00:00.123456, and the API form keeps three fractional digits, so 456 does
    // not appear.
    connector.updatedAt = foundation::Date::fromMicrosecondsSince1970(1714557600123456);
    EXPECT_EQ(connector.syncUpdatedAt(), "2024-05-01T10:00:00.123Z");
    // The text is derived from `updatedAt` on request and is not a coded field.
    EXPECT_FALSE(encodeJSON(connector).contains("sync_updated_at"));
}

TEST(AgentRecordsTest, MemberwiseRecordWithOnlyAnIdEncodesToTheIdAlone) {
    const Agent::AgentUserMessage message("m1", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(encodeJSON(message), json({{"id", "m1"}}));
    EXPECT_EQ(decodeJSON<Agent::AgentUserMessage>(encodeJSON(message)), message);

    const Agent::UserOrganizationConnector connector =
        decodeJSON<Agent::UserOrganizationConnector>(json{{"id", "u1"}, {"composio_connector_id", "c1"}, {"revoked_at", nullptr}});
    EXPECT_EQ(connector.revokedAt, std::nullopt);
    // An explicit null decodes to an empty field, so encoding drops the key: null does not survive
    // a round trip as null.
    EXPECT_EQ(encodeJSON(connector), json({{"id", "u1"}, {"composio_connector_id", "c1"}}));
}

TEST(AgentRecordsTest, WrongJSONTypesFailNamingTheField) {
    expectDecodingFails<Agent::AgentUserMessage>(json{{"id", "m1"}, {"attached_action_parameter", 5}},
                                                 "attached_action_parameter");
    // Null is accepted where the number 5 is not, because the field is optional.
    EXPECT_EQ(decodeJSON<Agent::AgentUserMessage>(json{{"id", "m1"}, {"attached_action_parameter", nullptr}})
                  .attachedActionParameter,
              std::nullopt);
    // Texts that look like the right value are still refused: "3" is no integer and, below, "true"
    // is no flag.
    expectDecodingFails<Agent::WorkflowStep>(json{{"id", "s1"}, {"display_order", "3"}}, "display_order");
    EXPECT_EQ(decodeJSON<Agent::WorkflowStep>(json{{"id", "s1"}, {"display_order", 3}}).displayOrder, 3);
    expectDecodingFails<Agent::AgentAiMessage>(json{{"id", "r1"}, {"is_cancelled", "true"}}, "is_cancelled");
}

}  // namespace
