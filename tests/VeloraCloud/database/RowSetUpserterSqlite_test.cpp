/*
 * Runs the upserter for organization_user rows against a real SQLite database and compares what
 * ends up stored. The tests write through upserter() and read the table back through stored(),
 * except the last, which measures SQLite's memory. A single record is inserted or updated and
 * leaves alone the columns it does not fill, while a list replaces the stored rows whole. Two
 * tests pick list sizes around or beyond what one statement may carry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloud/database/RowSetStatements.hpp"
#include "VeloraCloud/database/TableRowSetReader.hpp"
#include "VeloraCloud/database/TableRowSetUpserter.hpp"
#include "LocalDatabaseFixture.hpp"

namespace {

using VelUserCore::OrganizationUser;

class RowSetUpserterSqlite : public vctest::LocalDatabaseFixture {
protected:
    std::vector<OrganizationUser> stored() {
        // Ordering by id makes the result comparable with a plain list, so expected rows must be
        // listed in ascending id order.
        return vc::TableRowSetReader<OrganizationUser>(database_, "SELECT * FROM organization_user ORDER BY id").read();
    }
    vc::TableRowSetUpserter<OrganizationUser> upserter() { return vc::TableRowSetUpserter<OrganizationUser>(*database_); }
};

TEST_F(RowSetUpserterSqlite, UpdatesAStoredRowInTheFilledColumnsOnly) {
    upserter().upsert(member("m1", "admin", true));
    // The second record leaves the flag empty, so the update sets only the role and the stored
    // true survives.
    upserter().upsert(member("m1", "owner"));
    EXPECT_EQ(stored(), std::vector{member("m1", "owner", true)});
}

TEST_F(RowSetUpserterSqlite, InsertsWhenAbsent) {
    upserter().upsert(member("m1", "admin"));
    upserter().upsert(member("m2", "viewer"));
    EXPECT_EQ(stored(), (std::vector{member("m1", "admin"), member("m2", "viewer")}));
}

TEST_F(RowSetUpserterSqlite, AConstraintRefusalOfTheInsertFallsBackToAnUpdateOnlyForTheExactText) {
    // A trigger refuses one insert the way a constraint would, with a message
    // that the fallback recognises only in its exact letter case.
    database_->execute(
        "CREATE TRIGGER refuse_upper BEFORE INSERT ON organization_user WHEN NEW.role_name = 'upper' "
        "BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint refused by trigger'); END");
    database_->execute(
        "CREATE TRIGGER refuse_lower BEFORE INSERT ON organization_user WHEN NEW.role_name = 'lower' "
        "BEGIN SELECT RAISE(ABORT, 'unique constraint refused by trigger'); END");

    // The insert is refused, the message matches, and the fallback update finds no row m1 to
    // change. So nothing is thrown and nothing is stored, which the empty table at the end
    // confirms.
    EXPECT_NO_THROW(upserter().upsert(member("m1", "upper")));
    try {
        upserter().upsert(member("m2", "lower"));
        ADD_FAILURE() << "the lower-case text was taken for a constraint failure";
    } catch (const powersync::SqliteError& error) {
        EXPECT_THAT(error.description(), ::testing::HasSubstr("unique constraint refused by trigger"));
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(RowSetUpserterSqlite, BulkUpsertReplacesListedRowsWholeAndLeavesOthers) {
    upserter().upsert(std::vector{member("m1", "admin", true), member("m2", "viewer", false), member("m3", "x")});
    // Listed rows are deleted and inserted anew, so m1 loses its stored true and m2 its role,
    // unlike with the single upsert.
    upserter().upsert(std::vector{member("m1", "owner"), member("m2", std::nullopt, true)});
    EXPECT_EQ(stored(), (std::vector{member("m1", "owner"), member("m2", std::nullopt, true), member("m3", "x")}));
}

TEST_F(RowSetUpserterSqlite, BulkUpsertWithADuplicateIdentifierLeavesTheTableAsItWas) {
    const std::vector before{member("m1", "admin", true), member("m2", "viewer")};
    upserter().upsert(before);
    // The second m1 collides with the first during the insert, after the stored m1 was already
    // deleted. Rolling back the whole transaction is what brings admin/true back.
    EXPECT_THROW(upserter().upsert(std::vector{member("m1", "owner"), member("m1", "again")}), powersync::SqliteError);
    EXPECT_EQ(stored(), before);
}

TEST_F(RowSetUpserterSqlite, BulkUpsertBeyondTheHostParameterLimitWritesEveryRow) {
    std::vector<OrganizationUser> many;
    for (int i = 0; i < 12'000; ++i) {  // 3 filled columns each: 36,000 parameters
        // Counting from 100000 keeps the numbers at six digits, so text order by id equals list
        // order.
        many.push_back(member("m" + std::to_string(100000 + i), "role", i % 2 == 0));
    }
    upserter().upsert(many);
    upserter().upsert(many);
    EXPECT_EQ(stored(), many);
}

// Records of four filled columns (a date among them) on either side of the
// statement size, first into an empty table, then over the stored rows.
TEST_F(RowSetUpserterSqlite, BulkUpsertsAtStatementBoundariesWriteEveryRowOnBothPaths) {
    const std::size_t per = vc::detail::bulkStatementParameters / 4;
    const foundation::Date base = foundation::Date::fromMicrosecondsSince1970(1'700'000'000'000'000);
    auto records = [&](std::size_t count, const std::string& role) {
        std::vector<OrganizationUser> list;
        for (std::size_t i = 0; i < count; ++i) {
            list.emplace_back("m" + std::to_string(100000 + i), std::nullopt, role + std::to_string(i), i % 3 == 0,
                              base + foundation::Date::Duration(static_cast<std::int64_t>(i)));
        }
        return list;
    };
    // One row short of a full statement, exactly full, one row over, two full, and two full plus
    // one row.
    for (std::size_t count : {per - 1, per, per + 1, 2 * per, 2 * per + 1}) {
        SCOPED_TRACE(count);
        database_->execute("DELETE FROM organization_user");
        const auto inserted = records(count, "first");
        upserter().upsert(inserted);
        EXPECT_EQ(stored(), inserted);
        const auto replaced = records(count, "second");
        upserter().upsert(replaced);
        EXPECT_EQ(stored(), replaced);
    }
}

// Statements with thousands of parameters are not kept by the statement
// cache: bulk upserts of ever different sizes leave SQLite's memory where it
// was, rather than holding one huge prepared statement per size.
TEST_F(RowSetUpserterSqlite, BulkUpsertsOfChangingSizesKeepNoHugeStatements) {
    auto records = [](std::size_t count) {
        std::vector<OrganizationUser> list;
        for (std::size_t i = 0; i < count; ++i) {
            list.push_back(member("m" + std::to_string(100000 + i), "role", i % 2 == 0));
        }
        return list;
    };
    upserter().upsert(records(3000));
    // Measured after a first bulk upsert, so memory SQLite keeps once warmed up does not count as
    // growth. The 40 lists that follow run from 3,000 to 4,443 records.
    const sqlite3_int64 before = sqlite3_memory_used();
    for (std::size_t i = 0; i < 40; ++i) {
        upserter().upsert(records(3000 + 37 * i));
    }
    EXPECT_LT(sqlite3_memory_used() - before, 8 * 1024 * 1024);
}

}  // namespace
