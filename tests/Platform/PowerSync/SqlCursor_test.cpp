/*
 * Runs real queries against a temporary database and checks what a row cursor hands back. Getter
 * results and thrown error codes are both turned into strings, so one table of cases can state the
 * outcome for a filled row and for a null row side by side. The other tests cover addressing
 * columns by index or name, and the serial that tells one run of a query from the next.
 */
#include "PowerSync/SqlCursor.hpp"

#include <gtest/gtest.h>

#include "DatabaseFixture.hpp"
#include "PowerSync/SqliteError.hpp"

using namespace powersync;
using namespace pstest;

namespace {

// Runs `read` on the single row of `select` and reports what it gave or the
// error code it threw.
template <class Read>
std::string readOne(PowerSyncDatabase& db, const std::string& select, Read read) {
    // The catch sits inside the callback, so a SqliteError from a getter becomes this row's result
    // and never reaches get(). An error from the query itself still propagates and fails the test.
    return db.get(select, [&](const SqlCursor& c) -> std::string {
        try {
            return read(c);
        } catch (const SqliteError& error) {
            return "error " + std::to_string(error.code());
        }
    });
}

// Gives an optional a printable form, with "none" for an empty one. The string and bool branches
// come before the general one because std::to_string takes no string and would print a bool as 1
// or 0.
template <class T>
std::string shown(const std::optional<T>& value) {
    if (!value) return "none";
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else {
        // A double is printed with six decimals, so 2.5 becomes "2.500000".
        return std::to_string(*value);
    }
}

}  // namespace

TEST(SqlCursorTest, GettersByKindIncludingNull) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->execute("INSERT INTO items (id, name, count, price) VALUES ('a', 'text', 7, 2.5)");
    // Only id is set, so name, count and price are null in this row.
    db->execute("INSERT INTO items (id) VALUES ('n')");

    struct Case {
        const char* column;
        // A plain function pointer is enough because the lambdas below capture nothing.
        std::string (*read)(const SqlCursor&, const char*);
        std::string filled;
        std::string null;
    };
    // Each case gives the result for row 'a', then for row 'n'. Error 20 is SQLite's type mismatch
    // code: the plain getters give it for null, where the optional ones return nothing. An
    // optional getter still gives it for a value of the wrong kind, such as the price 2.5 read as
    // an integer, while the integer 7 reads as 7.000000.
    const std::vector<Case> cases = {
        {"name", [](const SqlCursor& c, const char* n) { return c.getString(n); }, "text", "error 20"},
        {"name", [](const SqlCursor& c, const char* n) { return shown(c.getStringOptional(n)); }, "text", "none"},
        {"count", [](const SqlCursor& c, const char* n) { return std::to_string(c.getInt64(n)); }, "7", "error 20"},
        {"count", [](const SqlCursor& c, const char* n) { return shown(c.getIntOptional(n)); }, "7", "none"},
        {"count", [](const SqlCursor& c, const char* n) { return shown(c.getBooleanOptional(n)); }, "true", "none"},
        {"price", [](const SqlCursor& c, const char* n) { return shown(c.getDoubleOptional(n)); }, "2.500000", "none"},
        {"count", [](const SqlCursor& c, const char* n) { return shown(c.getDoubleOptional(n)); }, "7.000000", "none"},
        {"count", [](const SqlCursor& c, const char* n) { return std::string(c.isNull(n) ? "null" : "value"); }, "value", "null"},
        // Numbers read as text in SQLite's text form; text never reads as a number.
        {"count", [](const SqlCursor& c, const char* n) { return shown(c.getStringOptional(n)); }, "7", "none"},
        {"name", [](const SqlCursor& c, const char* n) { return shown(c.getIntOptional(n)); }, "error 20", "none"},
        {"name", [](const SqlCursor& c, const char* n) { return shown(c.getBooleanOptional(n)); }, "error 20", "none"},
        {"name", [](const SqlCursor& c, const char* n) { return shown(c.getDoubleOptional(n)); }, "error 20", "none"},
        {"price", [](const SqlCursor& c, const char* n) { return shown(c.getIntOptional(n)); }, "error 20", "none"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.column);
        auto read = [&](const SqlCursor& c) { return testCase.read(c, testCase.column); };
        EXPECT_EQ(readOne(*db, "SELECT * FROM items WHERE id = 'a'", read), testCase.filled);
        EXPECT_EQ(readOne(*db, "SELECT * FROM items WHERE id = 'n'", read), testCase.null);
    }
}

TEST(SqlCursorTest, IndexAndNameAddressTheSameColumns) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->execute("INSERT INTO items (id, name, count) VALUES ('a', 'x', 0)");
    // The alias replaces the column's own name, so "label" finds index 1 and "name" finds nothing.
    db->get("SELECT id, name AS label, count FROM items", [](const SqlCursor& c) {
        EXPECT_EQ(c.columnCount(), 3);
        EXPECT_EQ(c.columnName(1), "label");
        EXPECT_EQ(c.columnNames(), (std::unordered_map<std::string, int>{{"id", 0}, {"label", 1}, {"count", 2}}));
        EXPECT_EQ(c.getString(1), c.getString("label"));
        // A stored 0 is a value and reads as false, which must stay distinct from the empty
        // optional that null gives.
        EXPECT_EQ(c.getBooleanOptional(2), std::optional<bool>(false));
        EXPECT_EQ(c.columnIndex("name"), std::nullopt);
        return 0;
    });
    // An unknown name and an index past the last column fail alike, with SQLite's range code 25.
    EXPECT_EQ(readOne(*db, "SELECT id FROM items", [](const SqlCursor& c) { return c.getString("missing"); }),
              "error 25");
    EXPECT_EQ(readOne(*db, "SELECT id FROM items", [](const SqlCursor& c) { return c.getString(1); }), "error 25");
}

TEST(SqlCursorTest, EveryRunOfAQueryHasACursorOfItsOwnSerial) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    std::vector<std::uint64_t> serials;
    for (int run = 0; run < 2; ++run) {
        // Two rows per run and two runs give four serials: the first pair must match, the second
        // pair must match, and the pairs must differ although the SQL text is the same.
        db->query("SELECT 1 UNION ALL SELECT 2", {}, [&](const SqlCursor& c) {
            serials.push_back(c.serial());
            return true;
        });
    }
    ASSERT_EQ(serials.size(), 4u);
    EXPECT_EQ(serials[0], serials[1]);
    EXPECT_EQ(serials[2], serials[3]);
    EXPECT_NE(serials[0], serials[2]);
}
