/*
 * Checks how tool and translation records get their table names and how strictly they decode JSON.
 * The decodes helper turns a decoding error into false for inputs that must be refused; accepted
 * inputs go through decodeJSON and, in some tests, back through encodeJSON, where the result must
 * equal the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/AllRecordTypes.hpp"

namespace {

using nlohmann::json;
using vccommon::decodeJSON;
using vccommon::encodeJSON;

template <class R>
bool decodes(const json& object) {
    try {
        decodeJSON<R>(object);
        return true;
    } catch (const vccommon::RecordDecodingError&) {
        // Only RecordDecodingError counts as a refusal; another exception leaves the function and
        // fails the test.
        return false;
    }
}

TEST(ToolsRecordsTest, ModuleTypesTakeTheirSchemaPrefixedTableName) {
    // These are compile-time checks, so a type that gains or loses one of the concepts stops the
    // build instead of failing a run.
    static_assert(vccommon::DatabaseModuleStorable<Tools::File>);
    static_assert(vccommon::DatabaseModuleStorable<Translation::Model>);
    static_assert(!vccommon::DatabaseModuleStorable<Tools::ShortenedUrl>);
    static_assert(!vccommon::FileRepresenting<Tools::File>);
    static_assert(!vccommon::FileRepresenting<Translation::Model>);
    EXPECT_EQ(Tools::File::tableName(), "tools_file");
    EXPECT_EQ(Tools::File::table().name, Tools::File::tableName());
    EXPECT_NE(Tools::File::tableName(), VelUserCore::File::tableName());
    EXPECT_EQ(Translation::Model::tableName(), "translation_model");
    EXPECT_EQ(Translation::Model::table().name, Translation::Model::tableName());
}

TEST(ToolsRecordsTest, DecodingKeepsTextsAndRefusesOtherKinds) {
    const json analytics{{"scans", 3}};
    // The field holds JSON as text: the object itself is refused, while its dump is kept character
    // for character.
    EXPECT_FALSE(decodes<Tools::QrCodeMessage>(json{{"id", "q1"}, {"analytics_json", analytics}}));
    EXPECT_EQ(decodeJSON<Tools::QrCodeMessage>(json{{"id", "q1"}, {"analytics_json", analytics.dump()}}).analyticsJson,
              R"({"scans":3})");

    // No conversion is tried: neither the fraction 1.5 nor the text "10" becomes an integer.
    EXPECT_FALSE(decodes<Tools::File>(json{{"id", "f1"}, {"size_bytes", 1.5}}));
    EXPECT_FALSE(decodes<Tools::File>(json{{"id", "f1"}, {"size_bytes", "10"}}));
    EXPECT_EQ(decodeJSON<Tools::File>(json{{"id", "f1"}, {"size_bytes", 10}}).sizeBytes, 10);
    // Null decodes to an empty optional, while false is a value and survives the round trip.
    EXPECT_EQ(decodeJSON<Tools::File>(json{{"id", "f1"}, {"is_public", nullptr}}).isPublic, std::nullopt);
    EXPECT_EQ(encodeJSON(decodeJSON<Tools::File>(json{{"id", "f1"}, {"is_public", false}})),
              json({{"id", "f1"}, {"is_public", false}}));
}

TEST(ToolsRecordsTest, SparseRowsEncodeBackToTheirOwnKeys) {
    const json barcode{{"id", "b1"}, {"generation_status", "done"}};
    EXPECT_EQ(encodeJSON(decodeJSON<Tools::BarcodeMessage>(barcode)), barcode);
    const json url{{"id", "u1"}, {"url", "https://example.com/a"}};
    EXPECT_EQ(encodeJSON(decodeJSON<Tools::ShortenedUrl>(url)), url);
}

TEST(TranslationModelTest, DecodesItsColumnsAndIgnoresOthers) {
    // created_at is not a column of this record, so it is ignored instead of refused.
    const auto model = decodeJSON<Translation::Model>(
        json{{"id", "m1"}, {"name", "Fast"}, {"is_active", true}, {"created_at", "2024-05-01T10:00:00Z"}});
    EXPECT_EQ(model.name, "Fast");
    EXPECT_EQ(model.isActive, true);
    EXPECT_FALSE(model.providerId || model.description || model.categoryId || model.updatedAt);
    EXPECT_FALSE(decodes<Translation::Model>(json{{"id", "m1"}, {"is_active", "true"}}));
}

}  // namespace
