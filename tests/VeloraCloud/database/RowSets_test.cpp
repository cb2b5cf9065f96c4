#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Error.hpp"
#include "PowerSync/SqliteError.hpp"
#include "VeloraCloud/database/Pagination.hpp"
#include "VeloraCloud/database/RecordColumns.hpp"
#include "VeloraCloud/database/RowDates.hpp"
#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloud/database/TableRowSetDeleter.hpp"
#include "VeloraCloud/database/TableRowSetInserter.hpp"
#include "VeloraCloud/database/TableRowSetReader.hpp"
#include "VeloraCloud/database/TableRowSetUpdater.hpp"
#include "VeloraCloud/database/TableRowSetUpserter.hpp"
#include "VeloraCloud/models/agent/AgentRecord.hpp"
#include "RecordingQueries.hpp"

namespace {

using Agent::AgentRecord;
using powersync::Parameters;
using powersync::SqlValue;
using ::testing::ElementsAre;
using vctest::RecordingQueries;

const foundation::Date kCreated = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'123'456);

AgentRecord agent(std::string id, std::optional<std::string> name = std::nullopt,
                  std::optional<std::string> userId = std::nullopt) {
    AgentRecord record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.userId = std::move(userId);
    return record;
}

TEST(RowSetWriters, SingleInsertNamesTheSetColumnsInOrderWithoutSemicolon) {
    RecordingQueries queries;
    AgentRecord record = agent("a1", "Ada");
    record.createdAt = kCreated;
    vc::TableRowSetInserter<AgentRecord>(queries).insert(record);

    const auto calls = queries.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql, "INSERT INTO \"agents\" (\"created_at\", \"id\", \"name\")\nVALUES (?, ?, ?)");
    EXPECT_EQ(calls[0].parameters, (Parameters{vc::formatRowDate(kCreated), "a1", "Ada"}));
}

TEST(RowSetWriters, BulkInsertPadsColumnsOtherRecordsFillWithNull) {
    RecordingQueries queries;
    vc::TableRowSetInserter<AgentRecord>(queries).insert(
        std::vector{agent("a1", "Ada"), agent("a2", std::nullopt, "u2")});

    const auto calls = queries.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql,
              "INSERT INTO \"agents\" (\"id\", \"name\", \"user_id\")\nVALUES (?, ?, ?), (?, ?, ?)");
    EXPECT_EQ(calls[0].parameters, (Parameters{"a1", "Ada", nullptr, "a2", nullptr, "u2"}));
}

TEST(RowSetWriters, UpdateSetsFilledColumnsThenMatchesTheIdentifier) {
    RecordingQueries queries;
    AgentRecord record = agent("a1", "Ada");
    record.isActive = true;
    vc::TableRowSetUpdater<AgentRecord>(queries).update(record);

    const auto calls = queries.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql, "UPDATE \"agents\"\n   SET \"is_active\" = ?, \"name\" = ?\n WHERE \"id\" = ?;");
    EXPECT_EQ(calls[0].parameters, (Parameters{true, "Ada", "a1"}));
}

TEST(RowSetWriters, UpdateOfABareIdentifierStillRunsTheNoOpStatement) {
    RecordingQueries queries;
    vc::TableRowSetUpdater<AgentRecord>(queries).update(agent("a1"));

    const auto calls = queries.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "execute");
    EXPECT_EQ(calls[0].sql, "-- no-op update (no non-nil fields)");
    EXPECT_TRUE(calls[0].parameters.empty());
}

TEST(RowSetWriters, DeletesOneWithALineFeedAndManyWithout) {
    RecordingQueries queries;
    const vc::TableRowSetDeleter<AgentRecord> deleter(queries);
    deleter.delete_("a1");
    deleter.delete_(std::vector<std::string>{"a1", "a2", "a3"});

    const auto calls = queries.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sql, "DELETE FROM \"agents\"\n WHERE \"id\" = ?;");
    EXPECT_EQ(calls[0].parameters, (Parameters{"a1"}));
    EXPECT_EQ(calls[1].sql, "DELETE FROM \"agents\" WHERE \"id\" IN (?, ?, ?);");
    EXPECT_EQ(calls[1].parameters, (Parameters{"a1", "a2", "a3"}));
}

TEST(RowSetWriters, EmptyListsRunNothing) {
    RecordingQueries queries;
    vc::TableRowSetDeleter<AgentRecord>(queries).delete_(std::vector<std::string>{});
    vc::TableRowSetInserter<AgentRecord>(queries).insert(std::vector<AgentRecord>{});
    vc::TableRowSetUpserter<AgentRecord>(queries).upsert(std::vector<AgentRecord>{});
    EXPECT_TRUE(queries.calls().empty());
}

TEST(RowSetWriters, ColumnsWithoutIdAreRefusedWithTheBuilderError) {
    struct Case {
        const char* operation;
        std::function<void()> build;
        const char* message;
    };
    const vc::ColumnDictionary nameOnly{{"name", SqlValue("Ada")}};
    const std::vector<Case> cases{
        {"insert", [&] { vc::detail::insertStatement("agents", nameOnly); },
         "Missing primary key 'id' for upsert into agents."},
        {"bulk insert",
         [&] {
             vc::detail::bulkInsertStatements("agents", {{"name"}, {SqlValue("Ada")}, 1});
         },
         "Missing primary key 'id' for bulk insert into agents."},
        {"update", [&] { vc::detail::updateStatement("agents", nameOnly); },
         "Missing primary key 'id' for update into agents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.build();
            ADD_FAILURE() << "no error";
        } catch (const foundation::NSError& error) {
            EXPECT_EQ(error.domain(), "SQLBuilder");
            EXPECT_EQ(error.code(), 1);
            EXPECT_EQ(error.localizedDescription(), c.message);
        }
    }
}

TEST(RowSetWriters, QuotesInsideIdentifiersAreDoubled) {
    EXPECT_EQ(vc::detail::quotedIdentifier("agents"), "\"agents\"");
    EXPECT_EQ(vc::detail::quotedIdentifier("we\"ird\"\""), "\"we\"\"ird\"\"\"\"\"");
    const auto statement = vc::detail::updateStatement("t\"x", {{"id", SqlValue("1")}, {"a\"b", SqlValue(2)}});
    EXPECT_EQ(statement.sql, "UPDATE \"t\"\"x\"\n   SET \"a\"\"b\" = ?\n WHERE \"id\" = ?;");
}

TEST(RowSetWriters, BulkWritesSplitToStayWithinTheHostParameterLimit) {
    std::vector<AgentRecord> records;
    std::vector<std::string> ids;
    const std::size_t count = 20'000;  // two columns each: 40,000 parameters
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back("id" + std::to_string(i));
        records.push_back(agent(ids.back(), "n"));
    }
    const auto inserts = vc::detail::bulkInsertStatements("agents", vc::detail::bulkRows(records));
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].parameters.size(), 2 * (vc::detail::maxHostParameters / 2));
    EXPECT_EQ(inserts[0].parameters.size() + inserts[1].parameters.size(), 2 * count);
    EXPECT_EQ(inserts[1].parameters.front(), SqlValue(ids[vc::detail::maxHostParameters / 2]));
    EXPECT_EQ(inserts[1].parameters.at(inserts[1].parameters.size() - 2), SqlValue(ids.back()));

    std::vector<std::string> manyIds(vc::detail::maxHostParameters + 1, "x");
    const auto deletes = vc::detail::deleteStatements("agents", manyIds);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].parameters.size(), vc::detail::maxHostParameters);
    EXPECT_EQ(deletes[1].sql, "DELETE FROM \"agents\" WHERE \"id\" IN (?);");
}

TEST(RowSetReader, RunsTheBareTableQueryWithAnOptionalPage) {
    auto queries = std::make_shared<RecordingQueries>();
    const vc::TableRowSetReader<AgentRecord> reader(queries);
    reader.read();
    reader.read(velmodels::PaginationOptions{40, 20});
    EXPECT_THAT(queries->statements(),
                ElementsAre("SELECT * FROM agents", "SELECT * FROM agents LIMIT 20 OFFSET 40"));
    for (const auto& call : queries->calls()) {
        EXPECT_TRUE(call.parameters.empty());
    }
}

TEST(RowSetReader, OwnQueryRunsUnchangedAndIgnoresThePage) {
    auto queries = std::make_shared<RecordingQueries>();
    const vc::TableRowSetReader<AgentRecord> reader(queries, "SELECT * FROM agents WHERE is_active = 1");
    reader.read(velmodels::PaginationOptions{40, 20});
    EXPECT_THAT(queries->statements(), ElementsAre("SELECT * FROM agents WHERE is_active = 1"));
}

TEST(RowSetReader, LimitZeroReadsNothingAndBadPagesAreRefused) {
    auto queries = std::make_shared<RecordingQueries>();
    const vc::TableRowSetReader<AgentRecord> reader(queries);
    EXPECT_TRUE(reader.read(velmodels::PaginationOptions{5, 0}).empty());

    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (const velmodels::PaginationOptions page :
         {velmodels::PaginationOptions{-1, 20}, velmodels::PaginationOptions{0, -1},
          velmodels::PaginationOptions{max, 1}, velmodels::PaginationOptions{1, max}}) {
        SCOPED_TRACE(std::to_string(page.offset) + "," + std::to_string(page.limit));
        EXPECT_THROW(reader.read(page), vc::InvalidPaginationError);
    }
    EXPECT_NO_THROW(reader.read(velmodels::PaginationOptions{max - 1, 1}));
    EXPECT_THAT(queries->statements(), ElementsAre("SELECT * FROM agents LIMIT 1 OFFSET 9223372036854775806"));
    try {
        reader.read(velmodels::PaginationOptions{-3, 20});
    } catch (const vc::InvalidPaginationError& error) {
        EXPECT_EQ(error.description(), "Invalid pagination (offset -3, limit 20): the offset must not be negative");
    }
}

TEST(RowSetUpserter, LooksTheIdentifierUpAndInsertsInOneWriteTransaction) {
    RecordingQueries queries;
    vc::TableRowSetUpserter<AgentRecord>(queries).upsert(agent("a1", "Ada"));
    EXPECT_THAT(queries.statements(),
                ElementsAre("<writeTransaction>", "SELECT 1 FROM \"agents\" WHERE \"id\" = ? LIMIT 1",
                            "INSERT INTO \"agents\" (\"id\", \"name\")\nVALUES (?, ?)"));
    EXPECT_EQ(queries.calls()[1].parameters, (Parameters{"a1"}));
}

TEST(RowSetUpserter, AnInsertRefusedByAConstraintIsRetriedAsAnUpdate) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool retried;
    };
    const std::vector<Case> cases{
        {"sqlite unique", [] { throw powersync::SqliteError("UNIQUE constraint failed: agents.id", 1555); }, true},
        {"constraint failed text", [] { throw foundation::NSError("Other", 7, "NOT NULL constraint failed"); }, true},
        {"code 2067 only", [] { throw foundation::NSError("Other", 7, "refused (code 2067)"); }, true},
        {"lower case words", [] { throw foundation::NSError("Other", 7, "unique constraint hit"); }, false},
        {"unrelated", [] { throw powersync::SqliteError("disk I/O error", 10); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingQueries queries;
        queries.onExecute = [&](const std::string& sql) {
            if (sql.starts_with("INSERT")) {
                c.fail();
            }
        };
        const vc::TableRowSetUpserter<AgentRecord> upserter(queries);
        if (c.retried) {
            EXPECT_NO_THROW(upserter.upsert(agent("a1", "Ada")));
            const auto statements = queries.statements();
            ASSERT_EQ(statements.size(), 4u);
            EXPECT_EQ(statements[3], "UPDATE \"agents\"\n   SET \"name\" = ?\n WHERE \"id\" = ?;");
        } else {
            EXPECT_ANY_THROW(upserter.upsert(agent("a1", "Ada")));
            EXPECT_EQ(queries.statements().size(), 3u);
        }
    }
}

TEST(RowSetUpserter, BulkUpsertDeletesThenInsertsInsideOneWriteTransaction) {
    RecordingQueries queries;
    vc::TableRowSetUpserter<AgentRecord>(queries).upsert(std::vector{agent("a1", "Ada"), agent("a2", "Bob")});
    EXPECT_THAT(queries.statements(),
                ElementsAre("<writeTransaction>", "DELETE FROM \"agents\" WHERE \"id\" IN (?, ?);",
                            "INSERT INTO \"agents\" (\"id\", \"name\")\nVALUES (?, ?), (?, ?)"));
}

}  // namespace
