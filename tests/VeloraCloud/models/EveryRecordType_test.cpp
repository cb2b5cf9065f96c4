#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Foundation/DateText.hpp"
#include "PowerSync/Schema.hpp"
#include "VeloraCloudCommon/RecordType.hpp"
#include "support/AllRecordTypes.hpp"

namespace {

using nlohmann::json;
using vccommon::AnyRecord;
using vccommon::FieldDescriptor;
using vccommon::FieldKind;
using vccommon::FieldValue;

// A value of the field's kind that differs from field to field.
FieldValue sampleValue(const FieldDescriptor& field, std::size_t index) {
    const auto n = static_cast<std::int64_t>(index);
    switch (field.kind) {
        case FieldKind::text:
        case FieldKind::optionalText: return "value of " + std::string(field.column) + " \"quoted\"";
        case FieldKind::optionalDate: return foundation::Date::fromMicrosecondsSince1970(1714557600123456 + n);
        case FieldKind::optionalBool: return index % 2 == 0;
        case FieldKind::optionalInteger:
        case FieldKind::optionalInt64: return index % 2 == 0 ? INT64_MAX - n : INT64_MIN + n;
        case FieldKind::optionalDecimal: return foundation::Decimal::parse("1234.25").value();
        case FieldKind::alwaysEmptyDate: return {};
    }
    return {};
}

template <class R>
R filledRecord() {
    R record;
    const auto fields = vccommon::fieldDescriptors<R>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].set(&record, sampleValue(fields[i], i));
    }
    return record;
}

// Writes a record into a real SQLite table made from the type's table
// definition, column values taken from the field descriptors, and reads the
// row back into a record the same way: the path a row codec takes.
class SQLiteRoundTrip {
public:
    SQLiteRoundTrip() {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open SQLite");
        }
    }
    ~SQLiteRoundTrip() { sqlite3_close(db_); }

    AnyRecord roundTrip(const AnyRecord& record) {
        const vccommon::RecordType& type = record.type();
        std::string create = "CREATE TABLE \"" + type.table->name + "\" (id TEXT PRIMARY KEY NOT NULL";
        for (const auto& column : type.table->columns) {
            create += ", \"" + column.name + "\" " + powersync::sqlTypeName(column.type);
        }
        exec(create + ")");

        std::string insert = "INSERT INTO \"" + type.table->name + "\" (id";
        std::string placeholders = "?";
        for (const auto& column : type.table->columns) {
            insert += ", \"" + column.name + "\"";
            placeholders += ", ?";
        }
        Statement statement(db_, insert + ") VALUES (" + placeholders + ")");
        int position = 1;
        bind(statement.get(), position++, record.get(type.fields[0]));
        for (const auto& column : type.table->columns) {
            bind(statement.get(), position++, record.get(*type.field(column.name)));
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }

        Statement select(db_, "SELECT * FROM " + type.table->name);
        if (sqlite3_step(select.get()) != SQLITE_ROW) {
            throw std::runtime_error("no row");
        }
        AnyRecord read = type.makeEmpty();
        for (int i = 0; i < sqlite3_column_count(select.get()); ++i) {
            const FieldDescriptor* field = type.field(sqlite3_column_name(select.get(), i));
            if (field != nullptr && field->isStored()) {
                read.set(*field, columnValue(select.get(), i, *field));
            }
        }
        return read;
    }

private:
    struct Statement {
        Statement(sqlite3* db, const std::string& sql) {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) != SQLITE_OK) {
                throw std::runtime_error(sqlite3_errmsg(db));
            }
        }
        ~Statement() { sqlite3_finalize(handle); }
        sqlite3_stmt* get() const { return handle; }
        sqlite3_stmt* handle = nullptr;
    };

    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }

    static void bind(sqlite3_stmt* statement, int position, const FieldValue& value) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(statement, position, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, position, *integer);
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            sqlite3_bind_int64(statement, position, *flag ? 1 : 0);
        } else if (const auto* decimal = std::get_if<foundation::Decimal>(&value)) {
            sqlite3_bind_double(statement, position, decimal->toDouble());
        } else if (const auto* date = std::get_if<foundation::Date>(&value)) {
            const std::string text = foundation::formatDate(*date, foundation::DateTextForm::spaceSeparatedZ());
            sqlite3_bind_text(statement, position, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, position);
        }
    }

    static FieldValue columnValue(sqlite3_stmt* statement, int i, const FieldDescriptor& field) {
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
            return {};
        }
        const auto text = [&] {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        };
        switch (field.kind) {
            case FieldKind::optionalDate:
                return foundation::parseDate(text(), foundation::DateTextForm::spaceSeparatedZ()).value();
            case FieldKind::optionalBool:
            case FieldKind::optionalInteger:
            case FieldKind::optionalInt64: return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
            case FieldKind::optionalDecimal: return sqlite3_column_double(statement, i);
            default: return text();
        }
    }

    sqlite3* db_ = nullptr;
};

template <class R>
class EveryRecordTypeTest : public ::testing::Test {};
TYPED_TEST_SUITE(EveryRecordTypeTest, vctest::AllRecordTypes, vctest::RecordTypeNames);

TYPED_TEST(EveryRecordTypeTest, DecodesTheTemplateObjectAndEncodesOnlyItsId) {
    const auto record = vccommon::decodeJSON<TypeParam>(json{{"id", "fakeId"}});
    EXPECT_EQ(record.id, "fakeId");
    EXPECT_FALSE(vccommon::containsPopulatedOptional(record));
    EXPECT_EQ(vccommon::encodeJSON(record), json({{"id", "fakeId"}}));
}

TYPED_TEST(EveryRecordTypeTest, RoundTripsThroughJSONAndASQLiteRow) {
    const TypeParam record = filledRecord<TypeParam>();
    EXPECT_TRUE(vccommon::containsPopulatedOptional(record));
    const json encoded = vccommon::encodeJSON(record);
    EXPECT_EQ(vccommon::decodeJSON<TypeParam>(encoded), record);

    SQLiteRoundTrip sqlite;
    const AnyRecord read = sqlite.roundTrip(AnyRecord(record));
    ASSERT_NE(read.as<TypeParam>(), nullptr);
    EXPECT_EQ(*read.as<TypeParam>(), record) << vccommon::describe(*read.as<TypeParam>());
}

TYPED_TEST(EveryRecordTypeTest, TableDefinitionFollowsTheKeys) {
    const powersync::Table table = TypeParam::table();
    const auto keys = vccommon::CodingKeys<TypeParam>::allCases();
    EXPECT_EQ(table.name, TypeParam::tableName());
    ASSERT_EQ(table.columns.size() + 1, keys.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        EXPECT_EQ(table.columns[i].name, keys[i + 1].column);
        EXPECT_EQ(table.columns[i].type, keys[i + 1].columnType);
    }
    EXPECT_TRUE(table.indexes.empty());
    EXPECT_FALSE(table.insertOnly || table.viewNameOverride || table.trackMetadata || table.trackPreviousValues ||
                 table.ignoreEmptyUpdates);
    EXPECT_EQ(table.localOnly, (std::is_same_v<TypeParam, VelUserCore::OrganizationUser>));
    EXPECT_NO_THROW(powersync::Schema{{table}}.validate());
}

}  // namespace
