/*
 * Checks the SQL text, parameters and statement order that the row set writers and the reader
 * produce, using a RecordingQueries object in place of a database. A test hands the recorder to an
 * inserter, updater, deleter, upserter or reader, makes a call, and inspects what was recorded.
 * Whitespace, quoting and semicolons are compared exactly, so a change to a statement builder
 * shows up here. Other tests cover how bulk writes are split, which pages are refused, and which
 * insert errors the upserter turns into an update.
 */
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

// Fields left empty stay out of the generated column lists, so agent("a1") yields a record whose
// one filled column is the identifier.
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
    // The columns come in alphabetical order, not in the order the fields were assigned, and the
    // parameters must follow the same order.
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
    // The column list is the union over both records: a1 fills name, a2 fills user_id. Each row
    // therefore binds three values, with null where its record has none, because one VALUES list
    // needs rows of equal width.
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
    // The identifier is left out of SET and bound last, since its placeholder stands in the WHERE
    // clause.
    EXPECT_EQ(calls[0].parameters, (Parameters{true, "Ada", "a1"}));
}

TEST(RowSetWriters, UpdateOfABareIdentifierStillRunsTheNoOpStatement) {
    RecordingQueries queries;
    // With the identifier as the one filled column, SET would have nothing to assign and the
    // UPDATE would not parse. A plain SQL comment is executed instead.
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
    // The upserter's write transaction would be recorded as a call too, so an empty log also
    // proves that none was opened.
    EXPECT_TRUE(queries.calls().empty());
}

TEST(RowSetWriters, ColumnsWithoutIdAreRefusedWithTheBuilderError) {
    struct Case {
        const char* operation;
        std::function<void()> build;
        const char* message;
    };
    const vc::ColumnDictionary nameOnly{{"name", SqlValue("Ada")}};
    // The expected messages are spelled out because they cannot be derived from the operation
    // label: the insert builder's text speaks of an upsert.
    const std::vector<Case> cases{
        {"insert", [&] { vc::detail::insertStatement("agents", nameOnly); },
         "Missing primary key 'id' for upsert into agents."},
        {"bulk insert",
         [&] {
             vc::detail::bulkInsertText("agents", {"name"}, 1);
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
    // The input holds three quotes. Each becomes two, and the enclosing pair makes eight in the
    // result.
    EXPECT_EQ(vc::detail::quotedIdentifier("we\"ird\"\""), "\"we\"\"ird\"\"\"\"\"");
    const auto statement = vc::detail::updateStatement("t\"x", {{"id", SqlValue("1")}, {"a\"b", SqlValue(2)}});
    EXPECT_EQ(statement.sql, "UPDATE \"t\"\"x\"\n   SET \"a\"\"b\" = ?\n WHERE \"id\" = ?;");
}

// How many records (or identifiers) each statement that a bulk write ran
// carried, and every parameter in the order bound.
struct RunStatements {
    std::vector<std::size_t> sizes;
    Parameters parameters;
};
// The width is the number of parameters per record: 2 for inserts of id and name, 1 for deletes.
// The division is exact as long as every record in the run fills the same columns; a call without
// parameters counts as size 0.
RunStatements runStatements(const RecordingQueries& queries, std::size_t width) {
    RunStatements runs;
    for (const auto& call : queries.calls()) {
        runs.sizes.push_back(call.parameters.size() / width);
        runs.parameters.insert(runs.parameters.end(), call.parameters.begin(), call.parameters.end());
    }
    return runs;
}

TEST(RowSetWriters, BulkWritesRunInStatementsOfOneSizeWithTheRestLast) {
    // Two columns per record (id, name); one per identifier.
    const std::size_t perInsert = vc::detail::bulkStatementParameters / 2;
    const std::size_t perDelete = vc::detail::bulkStatementParameters;
    // A full statement must itself fit the host parameter limit, or the sizes expected below could
    // not run on SQLite.
    ASSERT_LE(vc::detail::bulkStatementParameters, vc::detail::maxHostParameters);
    struct Case {
        std::size_t count;
        std::size_t per;
        std::vector<std::size_t> sizes;
        bool deletes;
    };
    // Each case gives the total, the capacity of one statement and the expected split. For
    // example, 2 * perInsert + 7 records run as two full statements and one of 7, while an exact
    // multiple must not leave an empty statement at the end.
    const std::vector<Case> cases{
        {1, perInsert, {1}, false},
        {perInsert - 1, perInsert, {perInsert - 1}, false},
        {perInsert, perInsert, {perInsert}, false},
        {perInsert + 1, perInsert, {perInsert, 1}, false},
        {2 * perInsert, perInsert, {perInsert, perInsert}, false},
        {2 * perInsert + 7, perInsert, {perInsert, perInsert, 7}, false},
        {perDelete, perDelete, {perDelete}, true},
        {perDelete + 1, perDelete, {perDelete, 1}, true},
        {3 * perDelete - 1, perDelete, {perDelete, perDelete, perDelete - 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.deletes ? " deletes" : " inserts"));
        std::vector<AgentRecord> records;
        std::vector<std::string> ids;
        Parameters expected;
        for (std::size_t i = 0; i < c.count; ++i) {
            ids.push_back("id" + std::to_string(i));
            records.push_back(agent(ids.back(), "n" + std::to_string(i)));
            // Builds the flat binding order across all statements: id0, n0, id1, n1 for inserts,
            // and id0, id1 for deletes. Comparing it with the joined parameters shows that no
            // record is lost, repeated or moved at a split.
            expected.push_back(SqlValue(ids.back()));
            if (!c.deletes) {
                expected.push_back(SqlValue("n" + std::to_string(i)));
            }
        }
        RecordingQueries queries;
        if (c.deletes) {
            vc::TableRowSetDeleter<AgentRecord>(queries).delete_(ids);
        } else {
            vc::TableRowSetInserter<AgentRecord>(queries).insert(records);
        }
        const RunStatements runs = runStatements(queries, c.deletes ? 1 : 2);
        EXPECT_EQ(runs.sizes, c.sizes);
        EXPECT_EQ(runs.parameters, expected);
        // Every full statement has one text; the rest its own.
        const auto calls = queries.calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const std::size_t size = runs.sizes[i];
            EXPECT_EQ(calls[i].sql, c.deletes ? vc::detail::manyDeleteText("agents", size)
                                              : vc::detail::bulkInsertText("agents", {"id", "name"}, size));
        }
    }
}

TEST(RowSetWriters, BulkUpsertDeletesTheRecordsIdentifiersInListOrder) {
    RecordingQueries queries;
    std::vector<AgentRecord> records;
    Parameters ids;
    // Two more than one delete statement carries, so the identifiers spill into a second
    // statement. They count down from the total to id1, so sorting them in ascending order would
    // not go unnoticed.
    const std::size_t count = vc::detail::bulkStatementParameters + 2;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(agent("id" + std::to_string(count - i)));
        ids.push_back(SqlValue(records.back().id));
    }
    vc::TableRowSetUpserter<AgentRecord>(queries).upsert(records);
    Parameters deleted;
    for (const auto& call : queries.calls()) {
        // The inserts bind the same identifiers again, so only statements that start with DELETE
        // are collected.
        if (call.sql.rfind("DELETE", 0) == 0) {
            deleted.insert(deleted.end(), call.parameters.begin(), call.parameters.end());
        }
    }
    EXPECT_EQ(deleted, ids);
}

TEST(RowSetReader, RunsTheBareTableQueryWithAnOptionalPage) {
    auto queries = std::make_shared<RecordingQueries>();
    const vc::TableRowSetReader<AgentRecord> reader(queries);
    reader.read();
    // The options hold the offset first and the limit second, while the SQL names them the other
    // way round. Both numbers are written into the text, which is why no parameters are bound.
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

TEST(RowSetReader, ForEachRunsTheWholeTableOrTheOwnQuery) {
    auto queries = std::make_shared<RecordingQueries>();
    int visited = 0;
    vc::TableRowSetReader<AgentRecord>(queries).forEach([&](AgentRecord&&) { ++visited; });
    vc::TableRowSetReader<AgentRecord>(queries, "SELECT * FROM agents WHERE is_active = 1").forEach([&](AgentRecord&&) {
        ++visited;
    });
    EXPECT_THAT(queries->statements(), ElementsAre("SELECT * FROM agents", "SELECT * FROM agents WHERE is_active = 1"));
    // The recorder yields no rows here, so the callbacks stay unused and the statement texts are
    // what this test compares.
    EXPECT_EQ(visited, 0);
}

TEST(RowSetReader, LimitZeroReadsNothingAndBadPagesAreRefused) {
    auto queries = std::make_shared<RecordingQueries>();
    const vc::TableRowSetReader<AgentRecord> reader(queries);
    EXPECT_TRUE(reader.read(velmodels::PaginationOptions{5, 0}).empty());

    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // A page is refused for a negative offset, a negative limit, or an offset plus limit beyond
    // the 64-bit range. Both max + 1 and 1 + max are out by one.
    for (const velmodels::PaginationOptions page :
         {velmodels::PaginationOptions{-1, 20}, velmodels::PaginationOptions{0, -1},
          velmodels::PaginationOptions{max, 1}, velmodels::PaginationOptions{1, max}}) {
        SCOPED_TRACE(std::to_string(page.offset) + "," + std::to_string(page.limit));
        EXPECT_THROW(reader.read(page), vc::InvalidPaginationError);
    }
    // Here the sum is exactly the maximum, so this page is still valid. It is also the one
    // statement recorded: the zero limit and the refused pages never reached the database.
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
    // Call 0 is the transaction marker, so the lookup is call 1. It finds no row in the recorder,
    // which leads to the insert.
    EXPECT_EQ(queries.calls()[1].parameters, (Parameters{"a1"}));
}

TEST(RowSetUpserter, AnInsertRefusedByAConstraintIsRetriedAsAnUpdate) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool retried;
    };
    // The wording of the error decides, not its type: an NSError from another domain is retried
    // when its text matches, while a SqliteError about disk I/O is passed on. Letter case counts,
    // so the lower-case words do not match.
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
        // The hook lets the lookup and the fallback update through and fails just the insert, so
        // each case reaches the decision about the retry.
        queries.onExecute = [&](const std::string& sql) {
            if (sql.starts_with("INSERT")) {
                c.fail();
            }
        };
        const vc::TableRowSetUpserter<AgentRecord> upserter(queries);
        if (c.retried) {
            EXPECT_NO_THROW(upserter.upsert(agent("a1", "Ada")));
            const auto statements = queries.statements();
            // Transaction marker, lookup, refused insert and update make four. Without the retry
            // the log ends at the insert, with three.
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
    // The delete has to come first, or the inserts would collide with stored identifiers. The
    // shared transaction keeps a failed insert from leaving the rows deleted.
    EXPECT_THAT(queries.statements(),
                ElementsAre("<writeTransaction>", "DELETE FROM \"agents\" WHERE \"id\" IN (?, ?);",
                            "INSERT INTO \"agents\" (\"id\", \"name\")\nVALUES (?, ?), (?, ?)"));
}

}  // namespace
