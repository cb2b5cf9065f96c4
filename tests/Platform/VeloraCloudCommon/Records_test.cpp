/*
 * Declares three sample records and checks what is derived from their declarations: table
 * definitions, coding keys, JSON in both directions, equality and hashing, text form and
 * type-erased access. A record lists its columns once in fields(); the descriptors made from that
 * list read and write its members as FieldValue, and RecordType and AnyRecord offer the same
 * access without naming the C++ type. Many tests start from filledSample() or a JSON text and
 * compare whole records. Refused values surface as RecordDecodingError, which carries the column
 * and the reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "Foundation/DateText.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

// A record that uses every field kind, declared the way real records are.
namespace SampleModels {

struct Sample : vccommon::DatabaseRecord<Sample> {
    static constexpr std::string_view typeName = "SampleRecordItem";
    static constexpr std::string_view schemaName = "sample";
    // These are the columns that fileKeyStrings() hands out. AgentRecord declares none, so it is
    // not FileRepresenting and its RecordType holds nullopt there.
    static constexpr std::array fileKeys{std::string_view("image_file_id"), std::string_view("audio_file_id")};

    std::string id;
    std::optional<std::string> title;
    std::optional<foundation::Date> createdAt;
    std::optional<bool> isCancelled;
    std::optional<std::int64_t> usageRank;
    std::optional<std::int64_t> ordinal;
    std::optional<foundation::Decimal> amount;
    std::optional<std::string> imageFileId;
    std::optional<std::string> audioFileId;

    static constexpr auto fields() {
        using vccommon::field;
        // An entry pairs the column name with the property name and the member. The order matters:
        // table columns, coding keys and the text form follow it, and a test below expects ordinal
        // at index 5. The last entry has a column but no member, so it reads as empty and ignores
        // what is written to it.
        return std::tuple{
            field("id", "id", &Sample::id),
            field("title", "title", &Sample::title),
            field("created_at", "createdAt", &Sample::createdAt),
            field("is_cancelled", "isCancelled", &Sample::isCancelled),
            field("usage_rank", "usageRank", &Sample::usageRank),
            vccommon::int64Field("ordinal", "ordinal", &Sample::ordinal),
            field("amount", "amount", &Sample::amount),
            field("image_file_id", "imageFileId", &Sample::imageFileId),
            field("audio_file_id", "audioFileId", &Sample::audioFileId),
            vccommon::alwaysEmptyDate("updated_at", "updatedAt"),
        };
    }
};

struct AgentRecord : vccommon::DatabaseRecord<AgentRecord> {
    static constexpr std::string_view typeName = "AgentRecord";
    static constexpr std::string_view schemaName = "sample";
    // Replaces the name that would be derived from typeName: the table is agents, not
    // agent_record.
    static constexpr std::string_view declaredTableName = "agents";
    std::string id;
    static constexpr auto fields() { return std::tuple{vccommon::field("id", "id", &AgentRecord::id)}; }
};

struct File : vccommon::DatabaseRecord<File> {
    static constexpr std::string_view typeName = "File";
    static constexpr std::string_view schemaName = "tools";
    // With this flag the schema name goes in front of the table name, giving tools_file, while
    // schemaLessTableName() stays file.
    static constexpr bool databaseModuleStorable = true;
    std::string id;
    static constexpr auto fields() { return std::tuple{vccommon::field("id", "id", &File::id)}; }
};

}  // namespace SampleModels

namespace {

using nlohmann::json;
using SampleModels::Sample;
using vccommon::FieldKind;
using vccommon::RecordDecodingError;
using Kind = RecordDecodingError::Kind;

foundation::Decimal decimal(const char* text) { return foundation::Decimal::parse(text).value(); }
// 2024-05-01 10:00:00.123456Z
const foundation::Date kDate = foundation::Date::fromMicrosecondsSince1970(1714557600123456);

// Every stored field is filled, some with values that are easily taken for absent ones: false, 0
// and an empty string. The equality test depends on this, because clearing a field must change the
// record.
Sample filledSample() {
    Sample sample;
    sample.id = "s1";
    sample.title = "A \"quoted\" title";
    sample.createdAt = kDate;
    sample.isCancelled = false;
    sample.usageRank = 0;
    sample.ordinal = INT64_MIN;
    sample.amount = decimal("1.25");
    sample.imageFileId = "img";
    sample.audioFileId = "";
    return sample;
}

TEST(RecordContractTest, NamesAndTableDefinitionDeriveFromTheDeclaration) {
    EXPECT_EQ(Sample::schemaLessTableName(), "sample_record_item");
    EXPECT_EQ(Sample::tableName(), "sample_record_item");
    EXPECT_EQ(Sample::schema(), "sample");
    EXPECT_EQ(SampleModels::AgentRecord::tableName(), "agents");
    EXPECT_EQ(SampleModels::File::schemaLessTableName(), "file");
    EXPECT_EQ(SampleModels::File::tableName(), "tools_file");

    using powersync::Column;
    powersync::Table expected;
    expected.name = "sample_record_item";
    // Ten fields give nine columns: id is left out because PowerSync adds that column itself.
    // Booleans are stored as integers, decimals as reals and dates as text.
    expected.columns = {Column::text("title"),          Column::text("created_at"),    Column::integer("is_cancelled"),
                        Column::integer("usage_rank"),  Column::integer("ordinal"),    Column::real("amount"),
                        Column::text("image_file_id"),  Column::text("audio_file_id"), Column::text("updated_at")};
    EXPECT_EQ(Sample::table(), expected);
    EXPECT_EQ(Sample::fileKeyStrings(), (std::vector<std::string>{"image_file_id", "audio_file_id"}));
    static_assert(vccommon::FileRepresenting<Sample>);
    static_assert(!vccommon::FileRepresenting<SampleModels::AgentRecord>);
    static_assert(vccommon::DatabaseModuleStorable<SampleModels::File>);
    static_assert(!vccommon::DatabaseModuleStorable<Sample>);
    static_assert(vccommon::TableRepresenting<Sample>);
}

TEST(RecordContractTest, TableIsBuiltOnceAndHandedOutAsCopies) {
    std::vector<powersync::Table> seen(4);
    std::vector<std::jthread> threads;
    for (auto& slot : seen) {
        // Each thread writes to its own element, so no lock is needed. The vector has its full
        // size beforehand, since growing it would invalidate the captured references.
        threads.emplace_back([&slot] { slot = Sample::table(); });
    }
    // Joins the threads before their results are read.
    threads.clear();
    for (const auto& table : seen) {
        EXPECT_EQ(table, seen.front());
    }
    powersync::Table copy = Sample::table();
    // Emptying the copy must not reach the shared definition, which still has its nine columns
    // below.
    copy.columns.clear();
    EXPECT_EQ(Sample::table().columns.size(), 9u);
}

TEST(RecordContractTest, CodingKeysMatchColumnNamesExactly) {
    using Keys = vccommon::CodingKeys<Sample>;
    ASSERT_EQ(Keys::allCases().size(), 10u);
    EXPECT_EQ(Keys::allCases().front().column, "id");
    const vccommon::FieldDescriptor* key = Keys::fromStringValue("is_cancelled");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name, "isCancelled");
    EXPECT_EQ(key->columnType, powersync::ColumnType::integer);
    // The lookup neither folds case nor trims, and it does not accept the property name in place
    // of the column name.
    for (const char* other : {"IS_CANCELLED", "isCancelled", "is_cancelled ", ""}) {
        EXPECT_EQ(Keys::fromStringValue(other), nullptr) << other;
    }
    EXPECT_EQ(Keys::allExceptId().size(), 9u);
    EXPECT_EQ(Keys::allExceptId().front().name, "title");
}

TEST(RecordJSONTest, EncodesFilledFieldsOnlyAndRoundTrips) {
    // The id is not optional, so it is written even when empty. Empty optionals are left out
    // instead of being written as null.
    EXPECT_EQ(vccommon::encodeJSON(Sample{}), json({{"id", ""}}));

    const Sample sample = filledSample();
    const json encoded = vccommon::encodeJSON(sample);
    EXPECT_EQ(encoded, json::parse(R"({"id":"s1","title":"A \"quoted\" title",
        "created_at":"2024-05-01T10:00:00.123456Z",
        "is_cancelled":false,"usage_rank":0,"ordinal":-9223372036854775808,"amount":1.25,"image_file_id":"img",
        "audio_file_id":""})"));
    EXPECT_TRUE(encoded["amount"].is_number());
    EXPECT_EQ(vccommon::decodeJSON<Sample>(encoded), sample);
    // This round trip goes through the conversion hooks of nlohmann::json and must agree with
    // encodeJSON and decodeJSON.
    EXPECT_EQ(json(sample).get<Sample>(), sample);
}

TEST(RecordJSONTest, DecodesTheTemplateObjectToAnEmptyRecord) {
    const auto sample = vccommon::decodeJSON<Sample>(json{{"id", "fakeId"}});
    EXPECT_EQ(sample.id, "fakeId");
    EXPECT_FALSE(vccommon::containsPopulatedOptional(sample));
}

TEST(RecordJSONTest, MissingNullAndUnknownKeysAreTolerated) {
    // "Title" differs from the column name in case, so it is an unknown key and its number causes
    // no type error. The column updated_at is known but has no member, so its 17 is passed over as
    // well.
    const auto sample = vccommon::decodeJSON<Sample>(json::parse(
        R"({"id":"x","title":null,"is_cancelled":null,"whatever":[1,2],"Title":5,"updated_at":17})"));
    EXPECT_EQ(sample, vccommon::decodeJSON<Sample>(json{{"id", "x"}}));
    EXPECT_FALSE(sample.title.has_value());
}

// A JSON object that must be refused, with the column and the reason the error must report.
struct StrictCase {
    const char* object;
    const char* column;
    Kind kind;
};

TEST(RecordJSONTest, RejectsValuesOfTheWrongKindNamingTheField) {
    // A missing id is keyNotFound and a null one valueNotFound. Another JSON type is typeMismatch,
    // and the right type with a value that cannot be held is dataCorrupted. So usage_rank "5" is a
    // mismatch, while 1.5 and 9223372036854775808, one more than INT64_MAX, are corrupt. Booleans
    // and numbers do not stand in for each other: 1 is no boolean and true is no integer.
    const StrictCase cases[] = {
        {R"({})", "id", Kind::keyNotFound},
        {R"({"id":null})", "id", Kind::valueNotFound},
        {R"({"id":7})", "id", Kind::typeMismatch},
        {R"({"id":"x","title":3})", "title", Kind::typeMismatch},
        {R"({"id":"x","is_cancelled":"true"})", "is_cancelled", Kind::typeMismatch},
        {R"({"id":"x","is_cancelled":1})", "is_cancelled", Kind::typeMismatch},
        {R"({"id":"x","usage_rank":"5"})", "usage_rank", Kind::typeMismatch},
        {R"({"id":"x","usage_rank":1.5})", "usage_rank", Kind::dataCorrupted},
        {R"({"id":"x","usage_rank":9223372036854775808})", "usage_rank", Kind::dataCorrupted},
        {R"({"id":"x","ordinal":-9223372036854775809})", "ordinal", Kind::dataCorrupted},
        {R"({"id":"x","ordinal":1e19})", "ordinal", Kind::dataCorrupted},
        {R"({"id":"x","ordinal":true})", "ordinal", Kind::typeMismatch},
        {R"({"id":"x","amount":"1.25"})", "amount", Kind::typeMismatch},
        {R"({"id":"x","created_at":1714557600})", "created_at", Kind::typeMismatch},
        {R"({"id":"x","created_at":"2024-05-01"})", "created_at", Kind::dataCorrupted},
    };
    for (const auto& [object, column, kind] : cases) {
        try {
            vccommon::decodeJSON<Sample>(json::parse(object));
            // Reached only if decoding did not throw; without it, an accepted object would go
            // unnoticed.
            ADD_FAILURE() << object << " decoded";
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.column(), column) << object;
            EXPECT_EQ(error.kind(), kind) << object;
            EXPECT_EQ(error.recordType(), "SampleRecordItem");
            EXPECT_THAT(error.description(), ::testing::HasSubstr(std::string("\"") + column + "\"")) << object;
        }
    }
    // The outermost value must be an object, even though an array is valid JSON.
    EXPECT_THROW(vccommon::decodeJSON<Sample>(json::array()), RecordDecodingError);
    try {
        vccommon::decodeJSON<Sample>(json::parse(R"({"id":"x","created_at":"yesterday"})"));
    } catch (const RecordDecodingError& error) {
        EXPECT_EQ(error.detail(), "Invalid date format: yesterday");
    }
    try {
        // The offset of -01:00 makes this 00:59:59 UTC on 1 January 10000. The range is therefore
        // applied to the instant in UTC and not to the year as written.
        vccommon::decodeJSON<Sample>(json::parse(R"({"id":"x","created_at":"9999-12-31T23:59:59-01:00"})"));
        ADD_FAILURE() << "a date past year 9999 was accepted";
    } catch (const RecordDecodingError& error) {
        EXPECT_EQ(error.detail(), "Date outside years 1-9999: 9999-12-31T23:59:59-01:00");
    }
}

TEST(RecordJSONTest, AcceptsTheEdgesOfEachKind) {
    // Both ends of the int64 range fit, and an empty id is accepted. 12:00 at +02:00 is the same
    // instant as 10:00 UTC, so the date equals kDate.
    const auto edges = vccommon::decodeJSON<Sample>(json::parse(
        R"({"id":"","usage_rank":9223372036854775807,"ordinal":-9223372036854775808,"amount":1.50,
            "created_at":"2024-05-01T12:00:00.123456+02:00"})"));
    EXPECT_EQ(edges.usageRank, INT64_MAX);
    EXPECT_EQ(edges.ordinal, INT64_MIN);
    EXPECT_EQ(edges.amount, decimal("1.5"));
    EXPECT_EQ(edges.createdAt, kDate);
    // A number written with a fraction part is taken as an integer when nothing is lost: 5.0 gives
    // 5, whereas 1.5 is refused above.
    EXPECT_EQ(vccommon::decodeJSON<Sample>(json::parse(R"({"id":"x","usage_rank":5.0})")).usageRank, 5);
    EXPECT_EQ(vccommon::decodeJSON<Sample>(json::parse(R"({"id":"x","amount":1.25})")).amount->toString(), "1.25");
    EXPECT_EQ(vccommon::decodeJSON<Sample>(json::parse(R"({"id":"x","amount":12})")).amount, decimal("12"));
}

TEST(RecordJSONTest, DatesFollowTheGivenOptions) {
    // The first function writes dates and the second reads them. Both must use the same form, or
    // the round trip fails.
    const vccommon::JSONCodingOptions localRow{
        [](foundation::Date date) {
            return foundation::formatDate(date, foundation::DateTextForm::spaceSeparatedZ());
        },
        [](std::string_view text) { return foundation::parseDate(text, foundation::DateTextForm::spaceSeparatedZ()); },
    };
    Sample sample;
    sample.id = "d";
    sample.createdAt = kDate;
    const json encoded = vccommon::encodeJSON(sample, localRow);
    EXPECT_EQ(encoded["created_at"], "2024-05-01 10:00:00.123456Z");
    EXPECT_EQ(vccommon::decodeJSON<Sample>(encoded, localRow), sample);
    // The default options do not read the space-separated form, so a row written with localRow
    // must be read with it too.
    EXPECT_THROW(vccommon::decodeJSON<Sample>(encoded), RecordDecodingError);
}

TEST(RecordEqualityTest, EveryFieldCountsAndEqualRecordsHashEqually) {
    const Sample base = filledSample();
    std::unordered_set<Sample> set{base};
    for (const vccommon::FieldDescriptor& field : vccommon::fieldDescriptors<Sample>()) {
        // A field without a member cannot make two records differ, so it is left out of the
        // comparison.
        if (!field.isStored()) {
            continue;
        }
        Sample changed = base;
        // The id has kind text and refuses an empty value, so it gets a different text. The other
        // stored fields are optional and are cleared.
        const vccommon::FieldValue emptied = field.kind == FieldKind::text ? vccommon::FieldValue("other")
                                                                           : vccommon::FieldValue();
        field.set(&changed, emptied);
        EXPECT_NE(changed, base) << field.column;
        set.insert(changed);
    }
    // The base record plus one variant for each of the nine stored fields. A field left out of
    // equality would make its variant a duplicate and lower the count.
    EXPECT_EQ(set.size(), 10u);

    Sample scaled = base;
    // 1.250 and 1.25 have the same value, so the records are equal and must hash alike, or an
    // unordered_set could hold both.
    scaled.amount = decimal("1.250");
    EXPECT_EQ(scaled, base);
    EXPECT_EQ(std::hash<Sample>{}(scaled), std::hash<Sample>{}(base));

    // A title that is present but empty is not the same as no title.
    Sample emptyTitle = base;
    emptyTitle.title = "";
    Sample noTitle = base;
    noTitle.title.reset();
    EXPECT_NE(emptyTitle, noTitle);
}

TEST(RecordFieldTest, DescriptorsReadAndWriteEveryKindIntegersIncluded) {
    Sample sample;
    const auto fields = vccommon::fieldDescriptors<Sample>();
    // Finds a descriptor by column name. An unknown name throws, so a misspelt column fails the
    // test.
    auto column = [&](std::string_view name) -> const vccommon::FieldDescriptor& {
        for (const auto& field : fields) {
            if (field.column == name) return field;
        }
        throw std::out_of_range(std::string(name));
    };
    column("id").set(&sample, std::string("r"));
    column("title").set(&sample, std::string("t"));
    column("created_at").set(&sample, kDate);
    // Booleans accept an integer, with 0 giving false, as their column type is integer. A real
    // bool is accepted too, further down.
    column("is_cancelled").set(&sample, std::int64_t{0});
    column("usage_rank").set(&sample, std::int64_t{42});
    column("ordinal").set(&sample, std::int64_t{INT64_MAX});
    column("amount").set(&sample, 1.25);
    // The write is accepted without effect, and reading the column back below still gives
    // monostate.
    column("updated_at").set(&sample, kDate);
    EXPECT_EQ(sample.isCancelled, false);
    EXPECT_EQ(sample.ordinal, INT64_MAX);
    EXPECT_EQ(sample.amount, decimal("1.25"));
    EXPECT_EQ(column("ordinal").kind, FieldKind::optionalInt64);
    EXPECT_EQ(std::get<std::int64_t>(column("ordinal").get(&sample)), INT64_MAX);
    EXPECT_EQ(std::get<std::int64_t>(column("usage_rank").get(&sample)), 42);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(column("updated_at").get(&sample)));
    EXPECT_FALSE(column("updated_at").isStored());

    // A decimal can be set from an integer as well as from a double.
    column("amount").set(&sample, std::int64_t{3});
    EXPECT_EQ(sample.amount, decimal("3"));
    column("is_cancelled").set(&sample, true);
    EXPECT_EQ(sample.isCancelled, true);
    // Monostate clears an optional field, whereas id, which must have a value, refuses it below.
    column("title").set(&sample, std::monostate{});
    EXPECT_FALSE(sample.title.has_value());

    EXPECT_THROW(column("id").set(&sample, std::monostate{}), RecordDecodingError);
    EXPECT_THROW(column("usage_rank").set(&sample, std::string("5")), RecordDecodingError);
    EXPECT_THROW(column("created_at").set(&sample, std::string("2024-05-01")), RecordDecodingError);
    // Infinity has the accepted type, double, but no decimal value.
    EXPECT_THROW(column("amount").set(&sample, std::numeric_limits<double>::infinity()), RecordDecodingError);
    EXPECT_EQ(sample.usageRank, 42) << "a refused value leaves the field as it was";
}

TEST(RecordTextTest, ShowsEveryFieldByNameInOrder) {
    // Labels are the property names, not the column names, and filled optionals appear inside
    // Optional(...). Dates are shown to the whole second, so .123456 is missing, and the field
    // without a member shows nil.
    EXPECT_EQ(vccommon::describe(filledSample()),
              "SampleRecordItem(id: \"s1\", title: Optional(\"A \\\"quoted\\\" title\"), "
              "createdAt: Optional(2024-05-01 10:00:00 +0000), isCancelled: Optional(false), usageRank: Optional(0), "
              "ordinal: Optional(-9223372036854775808), amount: Optional(1.25), imageFileId: Optional(\"img\"), "
              "audioFileId: Optional(\"\"), updatedAt: nil)");
    Sample bare;
    // Line breaks, quotes and backslashes are escaped, so the text of a record stays on one line.
    bare.id = "line\nbreak\\";
    EXPECT_THAT(vccommon::describe(bare),
                ::testing::StartsWith("SampleRecordItem(id: \"line\\nbreak\\\\\", title: nil"));
}

TEST(RecordContractTest, PopulatedOptionalIsAnyFieldBesidesId) {
    Sample sample;
    sample.id = "only-id";
    EXPECT_FALSE(vccommon::containsPopulatedOptional(sample));
    // Presence counts and not the value, so false is enough.
    sample.isCancelled = false;
    EXPECT_TRUE(vccommon::containsPopulatedOptional(sample));
}

TEST(RecordTypeTest, DescribesTheTypeAndHandlesRecordsOfIt) {
    const vccommon::RecordType& type = vccommon::recordType<Sample>();
    // The same address comes back on each call, so there is one RecordType object for the type.
    EXPECT_EQ(&type, &vccommon::recordType<Sample>());
    EXPECT_NE(type, vccommon::recordType<SampleModels::AgentRecord>());
    EXPECT_EQ(type.typeName, "SampleRecordItem");
    EXPECT_EQ(type.tableName, "sample_record_item");
    EXPECT_EQ(type.schema, "sample");
    EXPECT_EQ(type.table, Sample::table());
    EXPECT_EQ(type.fileKeyStrings, Sample::fileKeyStrings());
    EXPECT_EQ(vccommon::recordType<SampleModels::AgentRecord>().fileKeyStrings, std::nullopt);
    ASSERT_EQ(type.fields.size(), 10u);
    EXPECT_EQ(type.field("ordinal"), &type.fields[5]);
    EXPECT_EQ(type.field("Ordinal"), nullptr);

    vccommon::AnyRecord record = type.makeEmpty();
    // Rebuilds a record through the type-erased descriptors alone. The loop includes updated_at,
    // which reads as empty and whose write changes nothing.
    for (const auto& field : type.fields) {
        record.set(field, vccommon::AnyRecord(filledSample()).get(field));
    }
    EXPECT_EQ(*record.as<Sample>(), filledSample());
    EXPECT_EQ(record, vccommon::AnyRecord(filledSample()));
    // Asking for a type the record does not hold gives a null pointer, so callers must test the
    // result.
    EXPECT_EQ(record.as<SampleModels::AgentRecord>(), nullptr);
    EXPECT_EQ(record.description(), vccommon::describe(filledSample()));
    EXPECT_EQ(record.hash(), vccommon::hashRecord(filledSample()));
    EXPECT_EQ(type.decodeJSON(record.encodeJSON(), vccommon::JSONCodingOptions::iso8601()), record);

    SampleModels::AgentRecord agent;
    // Records of different types compare unequal instead of throwing, even when both are empty.
    EXPECT_FALSE(vccommon::AnyRecord(agent) == type.makeEmpty());
}

}  // namespace
