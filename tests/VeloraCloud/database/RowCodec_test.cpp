/*
 * Exercises the row codec in both directions against a real database file. vc::RowDecoder turns
 * rows, mostly of literal SELECT statements, into records; these tests settle how columns find
 * their fields, which values are left out and which fail the read. vc::toColumnDictionary turns a
 * record into column values, and one test joins both directions through an INSERT. The fixture
 * gives each test a database of its own, and the gate test at the end opens a separate one to
 * count how often a type's template is decoded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloud/database/RowCodec.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"
#include "CodecModels.hpp"
#include "support/TempDir.hpp"


namespace {

using CodecModels::Reading;
using powersync::SqlValue;
using vccommon::RecordDecodingError;
using VelUserCore::OrganizationUser;

// What a row should decode to when nothing but its id can be read.
Reading readingWithId(std::string id) {
    Reading reading;
    reading.id = std::move(id);
    return reading;
}

// 2024-05-01 10:00:00.123456 GMT
constexpr std::int64_t kMicros = 1714557600123456;
const foundation::Date kDate = foundation::Date::fromMicrosecondsSince1970(kMicros);

class RowCodecTest : public ::testing::Test {
protected:
    RowCodecTest()
        : db_(powersync::Schema{{Reading::table(), OrganizationUser::table()}}, (dir_ / "codec.sqlite").string()) {}

    // Makes a new decoder for each call, so nothing it remembers about columns carries over. The
    // tests about reusing a decoder call db_.getAll themselves.
    template <class R>
    std::vector<R> read(const std::string& sql) {
        return db_.getAll(sql, vc::RowDecoder<R>{});
    }
    // A wrong number of rows is reported with its statement, but the test goes on with the first
    // row, or with an empty record if there is none.
    template <class R>
    R readOne(const std::string& sql) {
        auto rows = read<R>(sql);
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() ? R{} : rows.front();
    }

    // Declared before db_, so the folder is there when the database is opened in it and is
    // destroyed after the database.
    vctest::TempDir dir_;
    powersync::PowerSyncDatabase db_;
};

// With case and underscores dropped, spellings such as `user__id`, `_user_id_` and `UserID` all
// come down to `userid`.
TEST_F(RowCodecTest, ColumnsMatchFieldsIgnoringCaseAndUnderscores) {
    for (const char* column : {"user_id", "UserID", "user__id", "USER_ID", "userId", "_user_id_"}) {
        const auto user = readOne<OrganizationUser>(std::string("SELECT 'o1' AS id, 'u1' AS \"") + column + "\"");
        EXPECT_EQ(user.userId, "u1") << column;
        EXPECT_EQ(user.id, "o1");
    }
}

// user_identifier only begins like user_id, and a common beginning is no match. role_name in the
// same row is still read.
TEST_F(RowCodecTest, UnknownColumnsAreIgnored) {
    const auto user = readOne<OrganizationUser>(
        "SELECT 'o1' AS id, 'x' AS _sync_bookkeeping, 42 AS user_identifier, 'admin' AS role_name");
    EXPECT_EQ(user, OrganizationUser("o1", std::nullopt, "admin", std::nullopt, std::nullopt));
}

TEST_F(RowCodecTest, ReadsEveryFieldKindFromItsColumnKind) {
    // The two integers are the ends of the 64-bit range; a detour through a double could not hold
    // 9223372036854775807 exactly. updated_at carries a valid date, but Reading has no member to
    // receive it.
    const auto reading = readOne<Reading>(
        "SELECT 'r1' AS id, 'text' AS label, '2024-05-01 10:00:00.123456Z' AS taken_at, 1 AS is_valid, "
        "9223372036854775807 AS sample_count, -9223372036854775808 AS sequence, 1.25 AS amount, "
        "'2024-05-01 10:00:00.000000Z' AS updated_at");
    EXPECT_EQ(reading.label, "text");
    EXPECT_EQ(reading.takenAt, kDate);
    EXPECT_EQ(reading.isValid, true);
    EXPECT_EQ(reading.sampleCount, INT64_MAX);
    EXPECT_EQ(reading.sequence, INT64_MIN);
    EXPECT_EQ(reading.amount, foundation::Decimal::parse("1.25"));
}

// A value of the wrong kind counts as no value: the text 'many' or the number 2.5 for an integer,
// 'yes' for a bool and a blob for a decimal leave their members empty without an error. Date texts
// are stricter, as the tests on unknown forms and on the year range show.
TEST_F(RowCodecTest, NullsAndUnreadableValuesAreLeftOut) {
    struct Case {
        const char* select;
        const char* what;
    };
    const Case cases[] = {
        {"SELECT 'r1' AS id, NULL AS label, NULL AS taken_at, NULL AS is_valid, NULL AS sample_count, "
         "NULL AS sequence, NULL AS amount",
         "NULL of every kind"},
        {"SELECT 'r1' AS id, 'many' AS sample_count, 2.5 AS sequence, 'yes' AS is_valid, x'00' AS amount",
         "values the field's kind cannot read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readOne<Reading>(c.select), readingWithId("r1")) << c.what;
    }
}

// The id must have a value. A NULL id is reported just like a missing column, as keyNotFound for
// `id`.
TEST_F(RowCodecTest, ARowWithoutIdFails) {
    for (const char* select : {"SELECT NULL AS id, 'u' AS user_id", "SELECT 'u' AS user_id"}) {
        try {
            read<OrganizationUser>(select);
            ADD_FAILURE() << select;
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.kind(), RecordDecodingError::Kind::keyNotFound);
            EXPECT_EQ(error.column(), "id");
        }
    }
}

// In the first case the loose column stands further left, yet the exact name wins. When the exact
// column is NULL, the loose ones are tried from left to right and NULLs are passed over, so the
// third case ends at 'second'.
TEST_F(RowCodecTest, AnExactlyNamedColumnWinsOverLooseOnesThenTheFirstWithAValue) {
    struct Case {
        const char* select;
        const char* expected;
    };
    const Case cases[] = {
        {"SELECT 'o1' AS id, 'loose' AS UserID, 'exact' AS user_id", "exact"},
        {"SELECT 'o1' AS id, NULL AS user_id, 'first' AS UserID, 'second' AS USER_ID", "first"},
        {"SELECT 'o1' AS id, NULL AS user_id, NULL AS UserID, 'second' AS USER_ID", "second"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readOne<OrganizationUser>(c.select).userId, c.expected) << c.select;
    }
}

// The column matches both fields of Twins. user_id is declared first and takes it, although userid
// is spelled exactly like the column, and the value is not handed to a second field.
TEST_F(RowCodecTest, AColumnGoesToTheFirstFieldItMatches) {
    const auto twins = readOne<CodecModels::Twins>("SELECT 't' AS id, 'a' AS userid");
    EXPECT_EQ(twins.userId, "a");
    EXPECT_EQ(twins.userid, std::nullopt);
}

// 12:00 at +02:00 is 10:00 GMT, and a text without a zone is read as GMT too. The fraction counts
// as a decimal: .1 is 100000 microseconds, which is 23456 less than 123456. Digits after the sixth
// are cut off, not rounded, since .123456789 would otherwise give 123457.
TEST_F(RowCodecTest, ReadsEachDateForm) {
    struct Case {
        const char* text;
        std::int64_t micros;
    };
    const Case cases[] = {
        {"2024-05-01 10:00:00.123456Z", kMicros},
        {"2024-05-01T10:00:00.123456Z", kMicros},
        {"2024-05-01T12:00:00.123456+02:00", kMicros},
        {"2024-05-01T10:00:00.123456", kMicros},
        // Whole seconds and other fraction lengths, as rows written elsewhere carry them.
        {"2024-05-01T10:00:00Z", kMicros - 123456},
        {"2024-05-01 10:00:00Z", kMicros - 123456},
        {"2024-05-01T10:00:00", kMicros - 123456},
        {"2024-05-01T10:00:00.1Z", kMicros - 23456},
        {"2024-05-01T10:00:00.123456789Z", kMicros},
    };
    for (const Case& c : cases) {
        const auto reading = readOne<Reading>(std::string("SELECT 'r1' AS id, '") + c.text + "' AS taken_at");
        EXPECT_EQ(reading.takenAt, foundation::Date::fromMicrosecondsSince1970(c.micros)) << c.text;
    }
}

// Unlike other unreadable values, such a text fails the whole read. Nine fraction digits are
// accepted in the test above, while the ten used here are one too many.
TEST_F(RowCodecTest, ADateInNoKnownFormFailsTheReadWithItsText) {
    for (const char* text : {"2024-05-01", "2024-05-01T10:00:00.1234567891Z", "yesterday", ""}) {
        try {
            read<Reading>(std::string("SELECT 'r1' AS id, '") + text + "' AS taken_at");
            ADD_FAILURE() << text;
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.kind(), RecordDecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.detail(), std::string("Invalid date format: ") + text);
            // Only the ending is compared, which leaves description() free to put more in front of
            // the detail.
            EXPECT_THAT(error.description(), ::testing::EndsWith(std::string("Invalid date format: ") + text));
        }
    }
}

// The second text names a local time still within 9999, but at -01:00 it is 00:59:59 on 1 January
// 10000 in GMT. The limit therefore applies to the instant after the offset is taken into account.
TEST_F(RowCodecTest, ADateOutsideYearsOneTo9999FailsTheReadSayingSo) {
    for (const char* text : {"0000-12-31 23:59:59.000000Z", "9999-12-31T23:59:59-01:00"}) {
        try {
            read<Reading>(std::string("SELECT 'r1' AS id, '") + text + "' AS taken_at");
            ADD_FAILURE() << text;
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.kind(), RecordDecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.detail(), std::string("Date outside years 1-9999: ") + text);
        }
    }
}

// The same decoder meets two columns first and then three in another order. With the places
// learned from the first statement, 'admin' would end up as the id.
TEST_F(RowCodecTest, OneDecoderFollowsStatementsWithOtherColumns) {
    vc::RowDecoder<OrganizationUser> decoder;
    auto first = db_.getAll("SELECT 'a' AS id, 'u' AS user_id UNION ALL SELECT 'b', 'v'", decoder);
    auto second = db_.getAll("SELECT 'admin' AS user_id, 'c' AS id, 'r' AS role_name", decoder);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], OrganizationUser("b", "v", std::nullopt, std::nullopt, std::nullopt));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], OrganizationUser("c", "admin", "r", std::nullopt, std::nullopt));
}

// The columns are compared once per run of a statement, not per row: runs
// with the same number of columns in another order, one after the other,
// each get their own map.
TEST_F(RowCodecTest, EachRunOfAStatementGetsItsColumnsChecked) {
    vc::RowDecoder<OrganizationUser> decoder;
    const std::vector<std::pair<std::string, OrganizationUser>> runs{
        {"SELECT 'c' AS id, 'x' AS user_id UNION ALL SELECT 'd', 'y'",
         OrganizationUser("d", "y", std::nullopt, std::nullopt, std::nullopt)},
        {"SELECT 'x' AS user_id, 'c' AS id UNION ALL SELECT 'y', 'd'",
         OrganizationUser("d", "y", std::nullopt, std::nullopt, std::nullopt)},
        {"SELECT 'x' AS role_name, 'c' AS id UNION ALL SELECT 'y', 'd'",
         OrganizationUser("d", std::nullopt, "y", std::nullopt, std::nullopt)},
    };
    // The second round makes the first statement follow the third as well, so each run comes after
    // one with a different layout.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [sql, last] : runs) {
            SCOPED_TRACE(sql);
            auto rows = db_.getAll(sql, decoder);
            ASSERT_EQ(rows.size(), 2u);
            // Under a map left from the statement before, 'd' and 'y' would change places or 'y'
            // would land in the wrong field.
            EXPECT_EQ(rows[1], last);
        }
    }
}

// Empty members are left out altogether, not written as NULL, and updated_at, which has no member,
// does not appear either.
TEST_F(RowCodecTest, ColumnsOfAnEmptyRecordAreOnlyItsId) {
    const vc::ColumnDictionary columns = vc::toColumnDictionary(readingWithId("r1"));
    EXPECT_EQ(columns, (vc::ColumnDictionary{{"id", SqlValue("r1")}}));
}

// A bool becomes the integer 0 or 1, a date its GMT text with six fraction digits, and a decimal a
// double. 1.25 has an exact binary form, so the comparison needs no tolerance.
TEST_F(RowCodecTest, ColumnsHoldEveryValueInItsColumnKind) {
    Reading reading = readingWithId("r1");
    reading.label = "text";
    reading.takenAt = kDate;
    reading.isValid = false;
    reading.sampleCount = 7;
    reading.sequence = INT64_MIN;
    reading.amount = foundation::Decimal::parse("1.25");
    EXPECT_EQ(vc::toColumnDictionary(reading), (vc::ColumnDictionary{
                                                   {"id", SqlValue("r1")},
                                                   {"label", SqlValue("text")},
                                                   {"taken_at", SqlValue("2024-05-01 10:00:00.123456Z")},
                                                   {"is_valid", SqlValue(std::int64_t{0})},
                                                   {"sample_count", SqlValue(std::int64_t{7})},
                                                   {"sequence", SqlValue(INT64_MIN)},
                                                   {"amount", SqlValue(1.25)},
                                               }));
}

TEST_F(RowCodecTest, DatesAreWrittenInGMTWhateverTheProcessZone) {
    const char* saved = std::getenv("TZ");
    // Copied into a string because the setenv below may change or release the storage that getenv
    // points to.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TZ", "Asia/Tokyo", 1);
    // Makes the C library take up the new TZ. In Tokyo the instant is 19:00 local time, so a date
    // written in the process zone would differ from the expected 10:00.
    tzset();
    const auto columns = vc::toColumnDictionary(OrganizationUser("o1", std::nullopt, std::nullopt, true, kDate));
    // TZ belongs to the whole process, so it is put back before the checks, and unset again if it
    // was not set before.
    if (previous) {
        setenv("TZ", previous->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(columns.at("updated_at"), SqlValue("2024-05-01 10:00:00.123456Z"));
    EXPECT_EQ(columns.at("is_active"), SqlValue(std::int64_t{1}));
}

TEST_F(RowCodecTest, ARecordSurvivesAWriteAndReadThroughTheDatabase) {
    Reading reading = readingWithId("r1");
    reading.label = "it's \"quoted\"";
    reading.takenAt = kDate;
    reading.isValid = true;
    reading.sampleCount = -3;
    reading.sequence = INT64_MAX;
    // Has an exact binary form, so passing through a double on the way to the database loses
    // nothing.
    reading.amount = foundation::Decimal::parse("-1234.5");
    const vc::ColumnDictionary columns = vc::toColumnDictionary(reading);
    std::string names;
    std::string marks;
    powersync::Parameters values;
    // Names, marks and values grow in the same pass, so each `?` stands at the position of its
    // column and its value. Binding the values is also what lets the quotes in label through
    // without escaping.
    for (const auto& [name, value] : columns) {
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    db_.execute("INSERT INTO \"" + Reading::tableName() + "\" (" + names + ") VALUES (" + marks + ")", values);
    // The columns come back in the order of the table, not of the dictionary; the decoder finds
    // them by name.
    EXPECT_EQ(readOne<Reading>("SELECT * FROM " + Reading::tableName()), reading);
}

// The counter tells the story: two refused reads bring it to 2, the read without rows leaves it
// there, and of the three reads that succeed only the first raises it, to 3. A failed template
// decode is thus tried again at the next read, while a successful one is not repeated.
TEST(RowCodecGateTest, ATypeThatCannotDecodeTheTemplateFailsEveryReadAndIsNotKept) {
    using Type = CodecModels::Gated<1>;
    using Gate = CodecModels::Gate<1>;
    vctest::TempDir dir;
    powersync::PowerSyncDatabase db(powersync::Schema{}, (dir / "gate.sqlite").string());
    // The row read below does have a title. It is the template that lacks the key, so the refusal
    // comes from the type and not from the data.
    Gate::requireTitle = true;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            db.getAll("SELECT 'g' AS id, 't' AS title", vc::RowDecoder<Type>{});
            ADD_FAILURE() << "attempt " << attempt;
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.column(), "title");
        }
        EXPECT_EQ(Gate::templateDecodes, attempt) << "the failure was kept";
    }
    // No row, no read: an empty result never asks for the template.
    EXPECT_TRUE(db.getAll("SELECT 'g' AS id WHERE 0", vc::RowDecoder<Type>{}).empty());
    EXPECT_EQ(Gate::templateDecodes, 2);

    // The same type can be read from here on, although its earlier reads failed.
    Gate::requireTitle = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto rows = db.getAll("SELECT 'g' AS id, 't' AS title", vc::RowDecoder<Type>{});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, "t");
    }
    EXPECT_EQ(Gate::templateDecodes, 3) << "a success is kept";
}

}  // namespace
