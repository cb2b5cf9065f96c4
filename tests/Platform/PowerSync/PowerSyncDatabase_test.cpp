/*
 * Exercises the database against real SQLite: how a schema becomes tables and indexes, when
 * opening succeeds or fails, how parameters bind, and what transactions, clearing and closing
 * leave behind. Most tests open a database inside a temporary folder, run statements and read the
 * result back through a query or one of the small helpers. Writes go through one write connection
 * and the database's own reads through read connections, so such a read sees a row only after its
 * commit. Many expected failures are compared as whole text, which pins both the message and the
 * SQLite result code. The folder is declared before the database, so the database is destroyed
 * first.
 */
#include "PowerSync/PowerSyncDatabase.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <thread>

#include "DatabaseFixture.hpp"
#include "Foundation/FileManager.hpp"
#include "PowerSync/AttachmentTable.hpp"
#include "PowerSync/SchemaError.hpp"
#include "PowerSync/SqliteConnection.hpp"
#include "PowerSync/SqliteError.hpp"
#include "support/TempDir.hpp"

using namespace powersync;
using namespace pstest;

namespace {

// One column as SQLite itself reports it. The defaulted comparison lets a whole table be checked
// with a single map comparison, which also fails on an extra or missing column.
struct ColumnInfo {
    std::string type;
    bool notNull;
    bool primaryKey;
    bool operator==(const ColumnInfo&) const = default;
};

// Reads the columns from SQLite's own catalogue, not from the Schema object, so it shows what was
// really created. A table that does not exist yields no rows and therefore an empty map, not an
// error; tests use that to prove a table is absent.
std::map<std::string, ColumnInfo> tableInfo(PowerSyncDatabase& db, const std::string& table) {
    std::map<std::string, ColumnInfo> columns;
    db.query("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", {table}, [&](const SqlCursor& c) {
        // The pk value is 0 for a column outside the primary key and otherwise its position in the
        // key, counted from 1, so it is tested against 0 and not compared with 1.
        columns[c.getString(0)] = {c.getString(1), c.getInt64(2) != 0, c.getInt64(3) != 0};
        return true;
    });
    return columns;
}

// Turns a failure into text so that one comparison covers the message and the code. Only
// foundation::Error is caught; an exception of another type passes through and fails the calling
// test. When nothing is thrown the result is "no error", which then shows up in the failed
// comparison.
std::string describeThrown(const std::function<void()>& action) {
    try {
        action();
    } catch (const foundation::Error& error) {
        return error.description();
    }
    return "no error";
}

}  // namespace

TEST(PowerSyncDatabaseTest, CreatesOneTypedTablePerDefinitionWithItsIndexes) {
    vctest::TempDir dir;
    // Three ways to name a table: a plain definition, one whose view name override replaces its
    // name, and an attachment table whose columns come from its own type.
    Schema schema{{
        Table{.name = "items",
              .columns = {Column::text("name"), Column::integer("count"), Column::real("price")},
              .indexes = {Index::ascending("by_name", {"name", "count"})}},
        Table{.name = "ignored_name", .columns = {Column::text("x")}, .viewNameOverride = "renamed"},
        AttachmentTable("attachments_items_photo"),
    }};
    auto db = openDatabase(dir, 30ms, schema);

    // The id column is not in the definition: it is added as a TEXT primary key that is also NOT
    // NULL. The declared columns all stay nullable.
    EXPECT_EQ(tableInfo(*db, "items"), (std::map<std::string, ColumnInfo>{
                                           {"id", {"TEXT", true, true}},
                                           {"name", {"TEXT", false, false}},
                                           {"count", {"INTEGER", false, false}},
                                           {"price", {"REAL", false, false}},
                                       }));
    // The two columns are the added id and the declared x. The next check shows that the
    // overridden name gets no table at all.
    EXPECT_EQ(tableInfo(*db, "renamed").size(), 2u);
    EXPECT_TRUE(tableInfo(*db, "ignored_name").empty());
    EXPECT_EQ(tableInfo(*db, "attachments_items_photo").at("state").type, "INTEGER");

    // An index is stored under the table name, two underscores and the index name, so "by_name" on
    // "items" becomes "items__by_name". Ordering by seqno gives the columns in index order, which
    // matters as much as which columns they are.
    auto indexColumns = db->getAll("SELECT name FROM pragma_index_info('items__by_name') ORDER BY seqno",
                                   [](const SqlCursor& c) { return c.getString(0); });
    EXPECT_EQ(indexColumns, (std::vector<std::string>{"name", "count"}));
    auto mode = db->get("PRAGMA journal_mode", [](const SqlCursor& c) { return c.getString(0); });
    EXPECT_EQ(mode, "wal");
}

TEST(PowerSyncDatabaseTest, IdentifiersAreQuotedSoNamesCannotChangeTheStatement) {
    vctest::TempDir dir;
    // Pasted unescaped between quotes, this name would end its identifier early and the rest would
    // be read as SQL. The column name is a keyword, which is valid only when quoted.
    Schema schema{{Table{.name = "odd \"name\"; DROP TABLE x; --", .columns = {Column::text("select")}}}};
    auto db = openDatabase(dir, 30ms, schema);
    // Inside a quoted identifier two double quotes stand for one, so this text names exactly the
    // table defined above.
    db->execute("INSERT INTO \"odd \"\"name\"\"; DROP TABLE x; --\" (id, \"select\") VALUES (?, ?)", {"1", "v"});
    EXPECT_EQ(db->get("SELECT \"select\" FROM \"odd \"\"name\"\"; DROP TABLE x; --\"",
                      [](const SqlCursor& c) { return c.getString(0); }),
              "v");
}

TEST(PowerSyncDatabaseTest, ReopeningKeepsRowsAndAddsNewColumnsAndChangedIndexes) {
    vctest::TempDir dir;
    {
        // The inner scope destroys the first database before the second one opens the same file,
        // so what is read later comes from disk.
        Schema before{{Table{.name = "items", .columns = {Column::text("name")},
                             .indexes = {Index::ascending("lookup", {"name"})}}}};
        auto db = openDatabase(dir, 30ms, before);
        db->execute("INSERT INTO items (id, name) VALUES ('a', 'kept')");
    }
    // The index keeps its name but moves from "name" to "added". Checking only whether an index of
    // that name exists would leave the old one in place.
    Schema after{{Table{.name = "items", .columns = {Column::text("name"), Column::integer("added")},
                        .indexes = {Index{"lookup", {IndexedColumn::descendingOn("added")}}}}}};
    auto db = openDatabase(dir, 30ms, after);
    EXPECT_EQ(tableInfo(*db, "items").at("added").type, "INTEGER");
    EXPECT_EQ(db->get("SELECT name FROM items", [](const SqlCursor& c) { return c.getString(0); }), "kept");
    // The first row holds the only column expected in the rebuilt index; if the old definition had
    // stayed, this would read "name".
    EXPECT_EQ(db->get("SELECT name FROM pragma_index_info('items__lookup')",
                      [](const SqlCursor& c) { return c.getString(0); }),
              "added");
}

TEST(PowerSyncDatabaseTest, InvalidDefinitionsAreRejectedBeforeAnythingIsCreated) {
    vctest::TempDir dir;
    // In order: an empty table name, a column that collides with the implicit id, two columns and
    // then two tables that differ only in case, and an index on an unknown column. The case
    // matters because SQLite compares identifiers without regard to ASCII case.
    std::vector<Schema> invalid = {
        Schema{{Table{.name = ""}}},
        Schema{{Table{.name = "t", .columns = {Column::text("ID")}}}},
        Schema{{Table{.name = "t", .columns = {Column::text("a"), Column::integer("A")}}}},
        Schema{{Table{.name = "t"}, Table{.name = "T"}}},
        Schema{{Table{.name = "t", .indexes = {Index::ascending("i", {"missing"})}}}},
    };
    for (const auto& schema : invalid) {
        EXPECT_THROW(openDatabase(dir, 30ms, schema), SchemaError);
    }
    // All the attempts aim at this one file. Its absence shows that the definitions are checked
    // before SQLite gets to create anything.
    EXPECT_FALSE(std::filesystem::exists(dir / "test.sqlite"));
}

TEST(PowerSyncDatabaseTest, OpeningOnFirstUseFailsEachUseUntilItCanOpen) {
    vctest::TempDir dir;
    const auto blocker = dir / "blocker";
    // A regular file stands where a parent folder is needed, so the folders below it cannot be
    // made and opening must fail.
    std::ofstream(blocker) << "a file where the folder should be";
    DatabaseOptions options;
    options.openOnFirstUse = true;
    // With openOnFirstUse set, the constructor neither opens nor throws here, although the path is
    // unusable. The failure moves to the first read or write.
    PowerSyncDatabase db(sampleSchema(), (blocker / "db" / "lazy.sqlite").string(), nullptr,
                         {"INSERT INTO items (id, name) VALUES ('seed', 'from start')"}, options);
    EXPECT_FALSE(db.isClosed());
    // Going round twice shows that a failed opening is tried again and fails again with the same
    // type, for reads and for writes alike.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(ids(db, "items"), SqliteError);
        EXPECT_THROW(db.execute("DELETE FROM items"), SqliteError);
    }

    // Once the obstacle is gone the same object recovers on its next use; it need not be built
    // anew.
    std::filesystem::remove(blocker);
    EXPECT_EQ(ids(db, "items"), (std::vector<std::string>{"seed"})) << "opened, and the initial statements ran once";
    EXPECT_EQ(ids(db, "items"), (std::vector<std::string>{"seed"}));

    // The two names differ only in case, so the schema is invalid. With opening put off, that
    // error too waits for the first use, and still no file is made.
    PowerSyncDatabase invalid(Schema{{Table{.name = "t"}, Table{.name = "T"}}}, (dir / "invalid.sqlite").string(),
                              nullptr, {}, options);
    EXPECT_THROW(invalid.execute("SELECT 1"), SchemaError);
    EXPECT_FALSE(std::filesystem::exists(dir / "invalid.sqlite"));
    // Closing works on a database that never opened. Afterwards the closed state is reported ahead
    // of the schema error, which the same call gave before.
    invalid.close();
    EXPECT_EQ(describeThrown([&] { invalid.execute("SELECT 1"); }), "database is closed (code 21)");
}

// Each failed opening closes what it opened (a leak shows under the leak
// checker).
TEST(PowerSyncDatabaseTest, AFileThatIsNoDatabaseFailsEveryOpeningAndKeepsNothingOpen) {
    vctest::TempDir dir;
    const auto path = dir / "garbage.sqlite";
    // The file has content but not the header SQLite expects, so it cannot be read as a database;
    // an empty file would be accepted as a new one.
    std::ofstream(path) << std::string(8192, 'x');
    DatabaseOptions options;
    options.openOnFirstUse = true;
    PowerSyncDatabase db(sampleSchema(), path.string(), nullptr, {}, options);
    // A folder where the write-ahead log goes.
    const auto blocked = dir / "blocked.sqlite";
    // A folder at the log's path keeps SQLite from creating the log file there, so this database
    // fails for a different reason than the garbage one, and at another point of the opening.
    std::filesystem::create_directories(dir / "blocked.sqlite-wal");
    PowerSyncDatabase noLog(sampleSchema(), blocked.string(), nullptr, {}, options);
    // Repeating the attempts gives anything left open by one failure the chance to pile up or to
    // disturb the next.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_THROW(ids(db, "items"), SqliteError);
        EXPECT_ANY_THROW(ids(noLog, "items"));
    }
}

// A writer whose journal cannot be a write-ahead log fails after its first
// statement is cached. Each such failure must hand back all its memory: a
// statement left behind keeps the closed connection alive for good.
TEST(PowerSyncDatabaseTest, AnOpeningThatFailsAfterCachingAStatementKeepsNoMemory) {
    const auto failOnce = [] {
        // An in-memory database keeps its journal in memory, never in a write-ahead log.
        EXPECT_THROW(SqliteConnection(":memory:", SqliteConnection::Role::writer, std::chrono::milliseconds(0)),
                     SqliteError);
    };
    failOnce();  // the library's own first-use allocations
    // SQLite's counter covers the whole process, so the baseline is taken after the warm-up call
    // and nothing else may use SQLite between here and the final check.
    const sqlite3_int64 before = sqlite3_memory_used();
    for (int attempt = 0; attempt < 10; ++attempt) {
        failOnce();
    }
    // Exact equality, not a limit: even one small statement left behind by one of the ten failures
    // changes the figure.
    EXPECT_EQ(sqlite3_memory_used(), before);
}

TEST(PowerSyncDatabaseTest, BareFileNameGoesIntoApplicationSupport) {
    // Declared before the database, so it is still in force when the database picks its folder and
    // when the expected path is worked out below.
    vctest::ScopedFileRoots roots;
    PowerSyncDatabase db(sampleSchema(), "bare.sqlite", nullptr);
    // The same directory lookup is made here independently, so the test holds wherever application
    // support happens to lie.
    auto expected = foundation::FileManager::defaultManager().url(foundation::SearchPathDirectory::applicationSupport) /
                    "bare.sqlite";
    EXPECT_EQ(db.path(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
}

TEST(PowerSyncDatabaseTest, TheDatabaseAndItsWalAndShmArePrivateToTheUser) {
    // With a mask of 022 a file created in the ordinary way ends up as 0644, so finding 0600
    // proves the database narrows the mode itself. The mask belongs to the whole process, hence
    // the old value is kept and put back at the end.
    const mode_t previousMask = ::umask(022);
    vctest::TempDir dir;
    const auto modeOf = [](const std::filesystem::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        // Drops the file type bits that st_mode also carries, leaving only the permissions to
        // compare.
        return status.st_mode & 0777;
    };
    {
        auto db = openDatabase(dir);
        // The write makes sure the log and shared-memory files exist. They must be examined while
        // the database is open, because SQLite normally removes both when the last connection
        // closes.
        db->execute("INSERT INTO items (id, name) VALUES ('a', 'push token')");
        for (const char* name : {"test.sqlite", "test.sqlite-wal", "test.sqlite-shm"}) {
            EXPECT_EQ(modeOf(dir / name), 0600u) << name;
        }
    }
    // A database an earlier version left readable to others is narrowed.
    std::filesystem::permissions(dir / "test.sqlite", std::filesystem::perms(0644));
    {
        // Opening the existing file has to correct its mode; the log and shared-memory files are
        // made afresh, and SQLite gives them the mode of the main file.
        auto db = openDatabase(dir);
        db->execute("INSERT INTO items (id, name) VALUES ('b', 'push token')");
        for (const char* name : {"test.sqlite", "test.sqlite-wal", "test.sqlite-shm"}) {
            EXPECT_EQ(modeOf(dir / name), 0600u) << name;
        }
    }
    ::umask(previousMask);
}

TEST(PowerSyncDatabaseTest, InitialStatementsRunOnceAfterTheTablesExist) {
    vctest::TempDir dir;
    // The seed row can only be inserted if the items table is there already. Run a second time,
    // the same statement would break the primary key.
    PowerSyncDatabase db(sampleSchema(), (dir / "init.sqlite").string(), nullptr,
                         {"INSERT INTO items (id, name) VALUES ('seed', 'from start')"});
    EXPECT_EQ(ids(db, "items"), (std::vector<std::string>{"seed"}));
}

TEST(PowerSyncDatabaseTest, ParametersBindByKind) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // An empty optional becomes NULL, true becomes the integer 1 and 2.5 a REAL. The second insert
    // covers a std::string, a literal, an int and nullptr.
    db->execute("INSERT INTO items (id, name, count, price) VALUES (?, ?, ?, ?)",
                {"a", std::optional<std::string>{}, true, 2.5});
    db->execute("INSERT INTO items (id, name, count, price) VALUES (?, ?, ?, ?)", {std::string("b"), "x", 7, nullptr});
    // typeof() reports the stored type, so a NULL is told apart from an empty text and a REAL from
    // a number kept as text.
    auto rows = db->getAll("SELECT id, typeof(name), count, typeof(price) FROM items ORDER BY id",
                           [](const SqlCursor& c) {
                               return c.getString(0) + "|" + c.getString(1) + "|" + std::to_string(c.getInt64(2)) +
                                      "|" + c.getString(3);
                           });
    EXPECT_EQ(rows, (std::vector<std::string>{"a|null|1|real", "b|text|7|null"}));
}

TEST(PowerSyncDatabaseTest, ExecuteReportsTheRowsItChanged) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    EXPECT_EQ(db->execute("INSERT INTO items (id) VALUES ('a'), ('b'), ('c')"), 3);
    // Rows b and c match and a does not, so the count is 2, although three rows exist.
    EXPECT_EQ(db->execute("UPDATE items SET name = 'n' WHERE id != 'a'"), 2);
    // Statements that change nothing do not repeat the previous count.
    EXPECT_EQ(db->execute("SELECT * FROM items"), 0);
    EXPECT_EQ(db->execute("UPDATE items SET name = 'n' WHERE id = 'missing'"), 0);
    // SQLite's own change counter is left alone by statements such as this one, so the 0 has to
    // come from execute() and not from reading that counter blindly.
    EXPECT_EQ(db->execute("CREATE TABLE extra (x)"), 0);
    // Three rows go even though the statement has no WHERE clause, a case SQLite may handle by
    // emptying the table in one step.
    EXPECT_EQ(db->execute("DELETE FROM items"), 3);
}

TEST(PowerSyncDatabaseTest, SchemaStatementsTakeEffect) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->execute("INSERT INTO items (id) VALUES ('a')");
    db->execute("CREATE VIEW item_ids AS SELECT id FROM items");
    db->execute("DROP VIEW item_ids");
    db->execute("DROP TABLE items");
    // A temporary table exists only on the connection that made it. The DROP that follows
    // therefore works only if both calls reach the same connection.
    db->execute("CREATE TEMP TABLE scratch (id)");
    db->execute("DROP TABLE scratch");
    auto objects = db->getAll("SELECT name FROM sqlite_master WHERE name IN ('items', 'item_ids')",
                              [](const SqlCursor& c) { return c.getString(0); });
    EXPECT_TRUE(objects.empty());
    // The table comes back with a different shape. The insert after it has the same text as the
    // first one of this test, so a statement kept from then must still work against the new table.
    db->execute("CREATE TABLE items (id TEXT PRIMARY KEY)");
    db->execute("INSERT INTO items (id) VALUES ('a')");
    EXPECT_EQ(ids(*db, "items"), (std::vector<std::string>{"a"}));
}

TEST(PowerSyncDatabaseTest, CommentOnlyStatementIsANoOp) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->execute("INSERT INTO items (id) VALUES ('a')");
    // SQLite compiles such a text to no statement at all, so there is nothing to step and the
    // result is 0. The second, identical call covers a repeat of the same text.
    EXPECT_EQ(db->execute("-- no-op update (no non-nil fields)"), 0);
    EXPECT_EQ(db->execute("-- no-op update (no non-nil fields)"), 0);
    // The read path has to cope with the same empty result of compiling; the row callback is not
    // reached and the list stays empty.
    EXPECT_TRUE(db->getAll("/* nothing */", [](const SqlCursor&) { return 0; }).empty());
    EXPECT_EQ(ids(*db, "items"), (std::vector<std::string>{"a"}));
}

TEST(PowerSyncDatabaseTest, MisusedStatementsFailWithClearErrors) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // SQLite alone would treat an unbound parameter as NULL and go on, so the number of values is
    // checked explicitly.
    EXPECT_EQ(describeThrown([&] { db->execute("INSERT INTO items (id) VALUES (?)", {}); }),
              "the statement takes 1 parameters but 0 were given (code 25)");
    // SQLite compiles only the first statement of a text and hands back the rest. Without this
    // error the second DELETE would be dropped silently.
    EXPECT_EQ(describeThrown([&] { db->execute("DELETE FROM items; DELETE FROM other"); }),
              "only one statement can run per call; the text holds more (code 21)");
    EXPECT_EQ(describeThrown([&] { db->execute("SELEC 1"); }), "near \"SELEC\": syntax error (code 1)");
    EXPECT_EQ(describeThrown([&] { db->get("SELECT id FROM items", [](const SqlCursor& c) { return c.getString(0); }); }),
              "Query returned no rows (code 12)");
    // getAll() runs on a read connection, which refuses the INSERT; writing has to go through
    // execute() or a write body.
    EXPECT_EQ(describeThrown([&] { db->getAll("INSERT INTO items (id) VALUES ('r')", [](const SqlCursor&) { return 0; }); }),
              "attempt to write a readonly database (code 8)");
    // A trailing semicolon and comment are one statement.
    EXPECT_EQ(db->execute("DELETE FROM items WHERE id = ?; -- done", {"x"}), 0);
}

// Runs of one statement, bound run by run, through the write connection of
// a transaction and through the database (one execute per run).
TEST(PowerSyncDatabaseTest, ExecuteRunsBindsEachRunAsExecuteWould) {
    const std::string insert = "INSERT INTO items (id, name, count, price) VALUES (?, ?, ?, ?)";
    const std::vector<std::string> ids{"r0", "r1", "r2"};
    // Each bind call fills the next placeholder, so the order of the calls must match the column
    // order of the insert. Run 1 binds NULL as its name, which also shows that no value is carried
    // over from run 0.
    auto bindRow = [&](std::size_t run, ParameterBinder& out) {
        out.bindText(ids[run]);
        run == 1 ? out.bindNull() : out.bindText("name");
        out.bindInt64(static_cast<std::int64_t>(run) * 10);
        out.bindDouble(0.5 + static_cast<double>(run));
    };
    // For run 1: id r1, NULL shown as "-", 1 * 10 = 10 and 0.5 + 1 = 1.5.
    const std::vector<std::string> expected{"r0|name|0|0.5", "r1|-|10|1.5", "r2|name|20|2.5"};
    for (bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "transaction" : "database");
        vctest::TempDir dir;
        auto db = openDatabase(dir);
        std::int64_t changed = 0;
        if (inTransaction) {
            db->writeTransaction([&](ConnectionContext& tx) { changed = tx.executeRuns(insert, 3, bindRow); });
        } else {
            changed = db->executeRuns(insert, 3, bindRow);
        }
        // The result adds up the rows of all runs, here one row from each of three.
        EXPECT_EQ(changed, 3);
        auto rows = db->getAll("SELECT id, name, count, price FROM items ORDER BY id", [](const SqlCursor& c) {
            return c.getString(0) + "|" + c.getStringOptional(1).value_or("-") + "|" + std::to_string(c.getInt64(2)) +
                   "|" + c.getString(3);
        });
        EXPECT_EQ(rows, expected);
        // A text without a statement and a run count of zero both do nothing and report 0; neither
        // is an error.
        EXPECT_EQ(db->executeRuns("-- nothing", 2, [](std::size_t, ParameterBinder&) {}), 0);
        EXPECT_EQ(db->executeRuns(insert, 0, bindRow), 0);
    }
}

TEST(PowerSyncDatabaseTest, ExecuteRunsFailsLikeExecute) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // Makes a binder that binds the given texts in every run, however many the statement takes. It
    // captures a copy of the list, so it does not depend on the argument's lifetime. This name
    // hides the helper ids() for the rest of the test, which is why the last check spells out its
    // namespace.
    auto ids = [](std::vector<std::string> texts) {
        return [texts](std::size_t, ParameterBinder& out) {
            for (const auto& text : texts) out.bindText(text);
        };
    };
    struct Case {
        const char* name;
        std::vector<std::string> bound;
        std::string error;
    };
    // The statement has one placeholder, so two binds are one too many and none is one too few.
    // Both give the message execute() gives for a wrong number of values.
    const std::vector<Case> cases{
        {"too many", {"a", "b"}, "the statement takes 1 parameters but 2 were given (code 25)"},
        {"too few", {}, "the statement takes 1 parameters but 0 were given (code 25)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeThrown([&] {
                      db->writeTransaction(
                          [&](ConnectionContext& tx) { tx.executeRuns("INSERT INTO items (id) VALUES (?)", 1, ids(c.bound)); });
                  }),
                  c.error);
    }
    // The second run breaks the key: the error ends the call, and the
    // transaction takes the first run back with it.
    EXPECT_EQ(describeThrown([&] {
                  db->writeTransaction([&](ConnectionContext& tx) {
                      tx.executeRuns("INSERT INTO items (id) VALUES (?)", 3, [](std::size_t run, ParameterBinder& out) {
                          // Runs 0, 1 and 2 bind x, y and y, so the repeated key arrives with run
                          // 2.
                          out.bindText(run == 0 ? "x" : "y");
                      });
                  });
              }),
              "UNIQUE constraint failed: items.id (code 1555)");
    EXPECT_TRUE(pstest::ids(*db, "items").empty());
}

// A prepared statement with thousands of parameters takes hundreds of
// kilobytes; the statement cache does not keep such statements, so running
// many different ones leaves SQLite's memory where it was.
TEST(PowerSyncDatabaseTest, StatementsWithThousandsOfParametersAreNotKept) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    constexpr std::size_t kParameters = 5000;
    Parameters values(kParameters, SqlValue("v"));
    std::string placeholders = "?";
    // Starts from one placeholder and adds 4999 more, to match the 5000 values.
    for (std::size_t i = 1; i < kParameters; ++i) placeholders += ", ?";
    const sqlite3_int64 before = sqlite3_memory_used();
    for (int i = 0; i < 40; ++i) {
        // The number written into the text makes each of the 40 statements different, so each must
        // be compiled anew and none can be found in the cache.
        db->execute("DELETE FROM items WHERE " + std::to_string(i) + " = 0 AND id IN (" + placeholders + ")", values);
    }
    // Spread over 40 statements, 4 MiB is about 105 KB each; statements of several hundred
    // kilobytes would go far past it if they were kept.
    EXPECT_LT(sqlite3_memory_used() - before, 4 * 1024 * 1024);
}

TEST(PowerSyncDatabaseTest, ConstraintFailuresCarrySqliteMessageAndExtendedCode) {
    vctest::TempDir dir;
    Schema schema{{Table{.name = "t", .columns = {Column::text("email")},
                         .indexes = {}}}};
    auto db = openDatabase(dir, 30ms, schema);
    // Adds a second unique rule beside the primary key, so the two kinds of duplicate can be told
    // apart by their extended codes.
    db->execute("CREATE UNIQUE INDEX t_email ON t (email)");
    db->execute("INSERT INTO t (id, email) VALUES ('1', 'a@example.com')");

    EXPECT_EQ(describeThrown([&] { db->execute("INSERT INTO t (id) VALUES ('1')"); }),
              "UNIQUE constraint failed: t.id (code 1555)");
    EXPECT_EQ(describeThrown([&] { db->execute("INSERT INTO t (id, email) VALUES ('2', 'a@example.com')"); }),
              "UNIQUE constraint failed: t.email (code 2067)");
    // SQLite by itself lets a TEXT primary key hold NULL; the NOT NULL on the id column is what
    // makes this fail.
    EXPECT_EQ(describeThrown([&] { db->execute("INSERT INTO t (id) VALUES (NULL)"); }),
              "NOT NULL constraint failed: t.id (code 1299)");
    try {
        db->execute("INSERT INTO t (id) VALUES ('1')");
        FAIL();
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), 1555);
        // The low byte of an extended code is the primary one: 1555 = 6 * 256 + 19.
        EXPECT_EQ(error.primaryCode(), 19);
        // The message alone lacks the "(code ...)" ending that description() adds.
        EXPECT_EQ(error.message(), "UNIQUE constraint failed: t.id");
    }
}

TEST(PowerSyncDatabaseTest, GetOptionalAndGetReadTheFirstRow) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    auto name = [](const SqlCursor& c) { return c.getString("id"); };
    // An empty result is an ordinary answer here, whereas get() treats it as an error.
    EXPECT_EQ(db->getOptional("SELECT id FROM items", name), std::nullopt);
    db->execute("INSERT INTO items (id) VALUES ('a'), ('b')");
    // Two rows match and only the first in the query's order is returned, so the descending order
    // makes it b.
    EXPECT_EQ(db->getOptional("SELECT id FROM items ORDER BY id DESC", name), "b");
    EXPECT_EQ(db->get("SELECT id FROM items WHERE id = ?", {"a"}, name), "a");
}

TEST(PowerSyncDatabaseTest, WriteTransactionCommitsOrRollsBackAsAWhole) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // The value the body returns comes back to the caller, and both tables are written in one
    // commit.
    int result = db->writeTransaction([](ConnectionContext& tx) {
        tx.execute("INSERT INTO items (id) VALUES ('a')");
        tx.execute("INSERT INTO other (id) VALUES ('b')");
        return 42;
    });
    EXPECT_EQ(result, 42);
    // Row c goes in and then the duplicate a fails; c must disappear with it.
    EXPECT_THROW(db->writeTransaction([](ConnectionContext& tx) {
        tx.execute("INSERT INTO items (id) VALUES ('c')");
        tx.execute("INSERT INTO items (id) VALUES ('a')");
    }),
                 SqliteError);
    // An exception that has nothing to do with SQLite also rolls back, and reaches the caller with
    // its own type.
    EXPECT_THROW(db->writeTransaction([](ConnectionContext& tx) {
        tx.execute("INSERT INTO items (id) VALUES ('d')");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(ids(*db, "items"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(*db, "other"), (std::vector<std::string>{"b"}));
}

TEST(PowerSyncDatabaseTest, TransactionContextSeesItsOwnWrites) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    db->writeTransaction([&](ConnectionContext& tx) {
        tx.execute("INSERT INTO items (id) VALUES ('a')");
        EXPECT_EQ(ids(tx, "items"), (std::vector<std::string>{"a"}));
        // The database's own reads use read connections: not yet committed.
        EXPECT_TRUE(ids(*db, "items").empty());
    });
    // Once the transaction has returned, its row is committed and a read connection sees it.
    auto count = db->readTransaction(
        [](ConnectionContext& tx) { return tx.get("SELECT count(*) FROM items", [](const SqlCursor& c) { return c.getInt64(0); }); });
    EXPECT_EQ(count, 1);
}

TEST(PowerSyncDatabaseTest, NestedWritesOnTheSameThreadFailInsteadOfWaitingForever) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    EXPECT_EQ(describeThrown([&] {
                  // The inner execute() needs the write connection this thread already holds.
                  // Waiting for it could never end, so the call throws, and the error passes out
                  // through the outer transaction.
                  db->writeTransaction([&](ConnectionContext&) { db->execute("INSERT INTO items (id) VALUES ('a')"); });
              }),
              "this thread already holds the write connection; use the context its body received (code 21)");
    EXPECT_EQ(describeThrown([&] {
                  // A write lock starts no transaction of its own, so BEGIN succeeds. Left open,
                  // it would swallow the writes of whoever used the connection next.
                  db->writeLock([](ConnectionContext& c) { c.execute("BEGIN"); c.execute("INSERT INTO items (id) VALUES ('b')"); });
              }),
              "a write lock's body left a transaction open; it was rolled back (code 21)");
    EXPECT_TRUE(ids(*db, "items").empty());
    // The connection is usable again after both failures, and a write made under a plain lock is
    // committed without an explicit transaction.
    db->writeLock([](ConnectionContext& c) { c.execute("INSERT INTO items (id) VALUES ('c')"); });
    EXPECT_EQ(ids(*db, "items"), (std::vector<std::string>{"c"}));
}

TEST(PowerSyncDatabaseTest, DisconnectAndClearKeepsLocalOnlyRowsUnlessAsked) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // OR REPLACE lets this run again while the local_things row from an earlier round is still
    // there; a plain INSERT would break the key.
    auto fill = [&] {
        db->execute("INSERT OR REPLACE INTO items (id) VALUES ('i')");
        db->execute("INSERT OR REPLACE INTO other (id) VALUES ('o')");
        db->execute("INSERT OR REPLACE INTO local_things (id) VALUES ('l')");
    };
    fill();
    // Disconnecting alone leaves the rows in place; only the clearing variant removes them.
    db->disconnect();
    EXPECT_EQ(ids(*db, "items").size(), 1u);

    db->disconnectAndClear(false);
    EXPECT_TRUE(ids(*db, "items").empty());
    EXPECT_TRUE(ids(*db, "other").empty());
    EXPECT_EQ(ids(*db, "local_things"), (std::vector<std::string>{"l"}));

    fill();
    // With true the local-only table is emptied as well.
    db->disconnectAndClear(true);
    EXPECT_TRUE(ids(*db, "items").empty());
    EXPECT_TRUE(ids(*db, "local_things").empty());

    // The tables themselves survive clearing, so the database takes new rows straight away.
    fill();
    EXPECT_EQ(ids(*db, "items").size(), 1u);
}

TEST(PowerSyncDatabaseTest, ClosedDatabaseRefusesWork) {
    vctest::TempDir dir;
    auto db = openDatabase(dir);
    // Closing from inside a read body is refused instead of waiting for that very body to finish.
    // The database stays open, and the real close follows.
    EXPECT_EQ(describeThrown([&] { db->readLock([&](ConnectionContext&) { db->close(); }); }),
              "close() was called inside a read body of the same database (code 21)");
    // Closing twice is allowed; the second call has no effect.
    db->close();
    db->close();
    EXPECT_TRUE(db->isClosed());
    EXPECT_EQ(describeThrown([&] { db->execute("DELETE FROM items"); }), "database is closed (code 21)");
    EXPECT_EQ(describeThrown([&] { ids(*db, "items"); }), "database is closed (code 21)");
}
