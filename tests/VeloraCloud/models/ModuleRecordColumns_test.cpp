/*
 * Checks the tables and column keys that agent, tool and translation record types declare.
 * expectTable does the work for one type: it reads the static table description and the coding
 * keys and compares them with names written out in the test, so no database is opened. The first
 * two tests are lists of such calls, and the last one looks up single keys by text. Because the
 * expected names are literals, a column that is renamed, moved or retyped in a record has to be
 * changed here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/AllRecordTypes.hpp"

namespace {

using powersync::ColumnType;

// The table a record type produces: its name and every column but "id", in
// order, each text unless listed among the integer columns.
template <class R>
void expectTable(const std::string& name, const std::vector<std::string>& columns,
                 const std::set<std::string>& integerColumns = {}) {
    // The record types share these checks, so a failure points at the same line whichever type
    // caused it; the trace adds the schema and type name that tell them apart.
    SCOPED_TRACE(std::string(R::schemaName) + "." + std::string(R::typeName));
    const powersync::Table table = R::table();
    // The name can be reached through the built table and through tableName(), and both ways have
    // to lead to the same table.
    EXPECT_EQ(table.name, name);
    EXPECT_EQ(R::tableName(), name);
    std::vector<std::string> actual;
    // Types are checked inside the loop while the names are collected for later, so a wrong type
    // is reported with its column. For AgentAiMessage, is_cancelled is in the integer set and must
    // be an integer; message_id is not and must be text.
    for (const auto& column : table.columns) {
        actual.push_back(column.name);
        EXPECT_EQ(column.type, integerColumns.contains(column.name) ? ColumnType::integer : ColumnType::text)
            << column.name;
    }
    // Comparing whole vectors checks order and count as well as names, so two swapped columns
    // fail.
    EXPECT_EQ(actual, columns);
    // There is one key more than there are table columns, because id is a key but not a listed
    // column. AgentUserMessageFile lists four columns and therefore has five keys.
    EXPECT_EQ(vccommon::CodingKeys<R>::allCases().size(), columns.size() + 1);
    EXPECT_EQ(vccommon::CodingKeys<R>::allCases()[0].column, "id");
}

TEST(ModuleRecordColumnsTest, AgentTables) {
    using namespace Agent;
    expectTable<AgentAiMessage>("agent_ai_message",
                                {"message_id", "content_text", "created_at", "updated_at", "audio_file_id",
                                 "image_file_id", "is_cancelled", "video_file_id"},
                                {"is_cancelled"});
    expectTable<AgentUserMessage>("agent_user_message",
                                  {"message_id", "user_prompt", "attached_action_key", "attached_action_text",
                                   "attached_action_parameter", "created_at", "updated_at"});
    expectTable<AgentUserMessageFile>("agent_user_message_file",
                                      {"agent_user_message_id", "file_id", "created_at", "updated_at"});
    expectTable<AgentMessageOption>(
        "agent_message_option",
        {"agent_ai_message_id", "title", "label", "value", "is_selected", "created_at", "updated_at"},
        {"is_selected"});
    expectTable<AgentMessageSource>(
        "agent_message_source",
        {"agent_ai_message_id", "title", "icon", "description", "link", "created_at", "updated_at"});
    expectTable<AgentMessageFollowup>(
        "agent_message_followup",
        {"agent_ai_message_id", "ordinal", "attached_action_key", "label", "icon", "created_at", "updated_at"},
        {"ordinal"});
    expectTable<Skill>("skill", {"name", "description", "category", "version", "body", "created_at", "updated_at",
                                 "skill_type", "organization_id", "user_id"});
    expectTable<ComposioConnector>(
        "composio_connector",
        {"slug", "name", "description", "logo_url", "logo_file_id", "usage_rank", "updated_at", "no_auth"},
        {"usage_rank", "no_auth"});
    expectTable<UserOrganizationConnector>("user_organization_connector",
                                           {"composio_connector_id", "installed_at", "revoked_at", "updated_at"});
    expectTable<ComposioConnectorTool>("composio_connector_tool",
                                       {"composio_connector_id", "slug", "name", "updated_at"});
    expectTable<UserOrganizationConnectorTool>("user_organization_connector_tool",
                                               {"connector_tool_id", "mode", "updated_at"});
    // Of the schedule columns only the minute and the day of the month are integers; the repeat,
    // the time and the weekday are text, such as "weekly", "09:00" and "monday" in Workflow_test.
    expectTable<Workflow>("workflow",
                          {"workflow_type", "title", "description", "schedule_repeat", "schedule_time",
                           "schedule_minute", "schedule_weekday", "schedule_day_of_month", "new_thread_per_run",
                           "creation_thread_id", "feature_engine_id", "thinking_effort", "web_search", "instructions",
                           "status", "last_run_at", "created_at", "updated_at"},
                          {"schedule_minute", "schedule_day_of_month", "new_thread_per_run", "web_search"});
    expectTable<WorkflowStep>(
        "workflow_step",
        {"workflow_id", "step_key", "display_order", "title", "description", "created_at", "updated_at"},
        {"display_order"});
    // The table name is a plural, unlike its neighbours, and does not follow from the type's name.
    // skill_ids and connector_slugs are plurals too, yet each is a single text column.
    expectTable<AgentRecord>("agents",
                             {"organization_id", "user_id", "name", "description", "instructions",
                              "feature_engine_id", "thinking_effort", "skill_ids", "connector_slugs", "visibility",
                              "is_active", "created_at", "updated_at"},
                             {"is_active"});
}

TEST(ModuleRecordColumnsTest, ToolsAndTranslationTables) {
    expectTable<Tools::BarcodeMessage>("barcode_message",
                                       {"message_id", "generation_status", "created_at", "updated_at", "file_id",
                                        "project_id", "thumbnail_file_id"});
    expectTable<Tools::File>("tools_file",
                             {"key", "bucket", "filename", "content_type", "size_bytes", "etag", "file_type",
                              "file_extension", "organization_id", "user_id", "is_public", "download_url", "status",
                              "upload_status", "created_at", "updated_at", "uploaded_at", "deleted_at", "expires_at",
                              "vel_user_core_file_id"},
                             {"size_bytes", "is_public"});
    expectTable<Tools::QrCodeMessage>("qr_code_message",
                                      {"message_id", "generation_status", "created_at", "updated_at", "file_id",
                                       "project_id", "thumbnail_file_id", "user_id", "shortened_url_id",
                                       "analytics_json"});
    expectTable<Tools::ShortenedUrl>(
        "shortened_url",
        {"user_id", "organization_id", "short_code", "url", "type", "created_at", "updated_at", "public_url"});
    expectTable<Tools::QrCodeAnalyticsMessage>("qr_code_analytics_message",
                                               {"message_id", "created_at", "updated_at", "analytics_json",
                                                "published_at", "organization_id", "thread_id", "project_id"});
    expectTable<Translation::Model>("translation_model",
                                    {"name", "provider_id", "description", "category_id", "is_active", "updated_at"},
                                    {"is_active"});
}

// fromStringValue gives a pointer to the matching key, or null when no column has exactly that
// text. Results are therefore checked against null before most lookups go on to read the key's
// field name.
TEST(ModuleRecordColumnsTest, ColumnKeysMatchExactlyAndNeverByIntegerOrFieldName) {
    using Keys = vccommon::CodingKeys<Agent::AgentUserMessageFile>;
    ASSERT_NE(Keys::fromStringValue("agent_user_message_id"), nullptr);
    EXPECT_EQ(Keys::fromStringValue("agent_user_message_id")->name, "agentUserMessageId");
    EXPECT_EQ(Keys::fromStringValue("agentUserMessageId"), nullptr);
    EXPECT_EQ(Keys::fromStringValue("Agent_User_Message_Id"), nullptr);

    using WorkflowKeys = vccommon::CodingKeys<Agent::Workflow>;
    ASSERT_NE(WorkflowKeys::fromStringValue("schedule_day_of_month"), nullptr);
    EXPECT_EQ(WorkflowKeys::fromStringValue("schedule_day_of_month")->name, "scheduleDayOfMonth");
    EXPECT_EQ(WorkflowKeys::fromStringValue("scheduleDayOfMonth"), nullptr);

    // The shortened URL's "type" key is a text column like any other.
    const auto urlKeys = vccommon::CodingKeys<Tools::ShortenedUrl>::allCases();
    // Eight columns and id make nine keys. Counting from id at 0, then user_id, organization_id,
    // short_code and url, the type key is at index 5.
    ASSERT_EQ(urlKeys.size(), 9u);
    EXPECT_EQ(urlKeys[5].column, "type");
    EXPECT_EQ(urlKeys[5].columnType, ColumnType::text);
    // The field name keeps URL in capitals, so it cannot be derived from download_url by
    // capitalising each later word, which would give downloadUrl.
    EXPECT_EQ(vccommon::CodingKeys<Tools::File>::fromStringValue("download_url")->name, "downloadURL");
}

}  // namespace
