#include <gtest/gtest.h>

#include <string>

#include "Foundation/DateText.hpp"
#include "PowerSync/PowerSyncDatabase.hpp"
#include "VeloraCloudCommon/RecordType.hpp"
#include "support/AllRecordTypes.hpp"
#include "support/TempDir.hpp"

namespace {

using vccommon::AnyRecord;
using vccommon::FieldDescriptor;
using vccommon::FieldKind;
using vccommon::FieldValue;

// Column values as a row codec binds them: booleans as 0 and 1, decimals as
// reals, dates in the stored text form.
powersync::SqlValue columnValue(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* decimal = std::get_if<foundation::Decimal>(&value)) return decimal->toDouble();
    if (const auto* date = std::get_if<foundation::Date>(&value)) {
        return foundation::formatDate(*date, foundation::DateTextForm::spaceSeparatedZ());
    }
    return nullptr;
}

// A result column read by the kind of the field it fills.
FieldValue fieldValue(const powersync::SqlCursor& cursor, int index, const FieldDescriptor& field) {
    if (cursor.isNull(index)) {
        return {};
    }
    switch (field.kind) {
        case FieldKind::optionalDate:
            return foundation::parseDate(cursor.getString(index), foundation::DateTextForm::spaceSeparatedZ()).value();
        case FieldKind::optionalBool:
        case FieldKind::optionalInteger:
        case FieldKind::optionalInt64: return cursor.getInt64(index);
        case FieldKind::optionalDecimal: return *cursor.getDoubleOptional(index);
        default: return cursor.getString(index);
    }
}

template <class R>
class EveryRecordTypeRowTest : public ::testing::Test {};
TYPED_TEST_SUITE(EveryRecordTypeRowTest, vctest::AllRecordTypes, vctest::RecordTypeNames);

// Writes a filled record into the type's own table of a real database through
// its field descriptors and reads the row back the same way: every field,
// every integer width included, survives.
TYPED_TEST(EveryRecordTypeRowTest, RoundTripsThroughADatabaseRow) {
    const vctest::TempDir dir;
    const vccommon::RecordType& type = vccommon::recordType<TypeParam>();
    powersync::PowerSyncDatabase database(powersync::Schema{{*type.table}}, (dir / "records.db").string());

    const AnyRecord record(vctest::filledRecord<TypeParam>());
    std::string columns = "\"id\"";
    std::string placeholders = "?";
    powersync::Parameters parameters{columnValue(record.get(type.fields[0]))};
    for (const auto& column : type.table->columns) {
        columns += ", \"" + column.name + "\"";
        placeholders += ", ?";
        parameters.push_back(columnValue(record.get(*type.field(column.name))));
    }
    database.execute("INSERT INTO \"" + type.tableName + "\" (" + columns + ") VALUES (" + placeholders + ")",
                     parameters);

    const auto rows = database.getAll("SELECT * FROM " + type.tableName, [&](const powersync::SqlCursor& cursor) {
        AnyRecord read = type.makeEmpty();
        for (int i = 0; i < cursor.columnCount(); ++i) {
            const FieldDescriptor* field = type.field(cursor.columnName(i));
            if (field != nullptr && field->isStored()) {
                read.set(*field, fieldValue(cursor, i, *field));
            }
        }
        return read;
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front(), record) << rows.front().description();
}

}  // namespace
