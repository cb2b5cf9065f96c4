#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "PowerSync/Table.hpp"
#include "VeloraCloudCommon/CamelCase.hpp"
#include "VeloraCloudCommon/RecordFields.hpp"
#include "VeloraCloudCommon/RecordJSON.hpp"
#include "VeloraCloudCommon/RecordText.hpp"

namespace vccommon {

namespace detail {
// Lets a test for "is a record" stop before naming DatabaseRecord<T> for any T.
struct DatabaseRecordTag {};
}  // namespace detail

// The base of every database record type R. R declares, once:
//
//   static constexpr std::string_view typeName = "Installation";   // unqualified type name
//   static constexpr std::string_view schemaName = "vel_user_core"; // the schema that registers it
//   static constexpr auto fields() { return std::tuple{field("id", "id", &R::id), ...}; }
//
// and optionally, when it departs from the defaults:
//
//   static constexpr std::string_view declaredTableName = "agents"; // its own table name
//   static constexpr bool databaseModuleStorable = true;            // table name from DatabaseModuleStorable
//   static constexpr bool localOnlyTable = true;                    // the table stays on the device
//   static constexpr std::array fileKeys{std::string_view("image_file_id")};  // FileRepresenting
//
// Everything else derives from that declaration: the table name and table
// definition, equality, hashing (std::hash<R>), JSON coding (to_json/from_json
// with the default options, or encodeJSON/decodeJSON with explicit ones), the
// text form (describe, operator<<) and the field descriptors a row codec uses.
template <class R>
struct DatabaseRecord : detail::DatabaseRecordTag {
    // The lower snake case of the unqualified type name: "media_source_attribution".
    static const std::string& schemaLessTableName();
    // The table the record's rows live in: its declared name, else for a
    // DatabaseModuleStorable type the schema name, "_" and the schema-less
    // name ("tools_file"), else the schema-less name.
    static const std::string& tableName();
    static const std::string& schema();
    // The sync client's definition of the table: every column but "id" in
    // field order, no indexes, every option off but localOnly where declared.
    // Built once per process; each call returns a copy.
    static powersync::Table table();
    // The file keys of a FileRepresenting type, in declared order. No
    // requires-clause on R: with one, clang 14 finds no record type
    // FileRepresenting. Only a type with fileKeys compiles a call.
    static std::vector<std::string> fileKeyStrings();

    // Every stored field equal, compared in field order; decimals by value,
    // dates as points in time.
    friend bool operator==(const R& a, const R& b) {
        return detail::allFields<R>([&](const auto& field) {
            if constexpr (detail::isAlwaysEmpty<decltype(field)>()) {
                return true;
            } else {
                return a.*field.member == b.*field.member;
            }
        });
    }

    friend void to_json(nlohmann::json& json, const R& record) { json = encodeJSON(record); }
    friend void from_json(const nlohmann::json& json, R& record) { record = decodeJSON<R>(json); }
    friend std::ostream& operator<<(std::ostream& stream, const R& record) { return stream << describe(record); }
};

template <class R>
concept DatabaseStorable = std::derived_from<R, detail::DatabaseRecordTag> &&
                           std::derived_from<R, DatabaseRecord<R>> && std::default_initializable<R> &&
                           std::copyable<R> && requires {
                               { R::typeName } -> std::convertible_to<std::string_view>;
                               { R::schemaName } -> std::convertible_to<std::string_view>;
                               R::fields();
                           };

template <class R>
concept TableRepresenting = DatabaseStorable<R> && requires {
    { R::table() } -> std::same_as<powersync::Table>;
};

// A record type that carries files: one attachment table per file key when
// file storage is enabled. Each key is one of its optional text columns.
template <class R>
concept FileRepresenting = DatabaseStorable<R> && requires {
    R::fileKeys;
    { R::fileKeyStrings() } -> std::same_as<std::vector<std::string>>;
};

// A record type of a project module whose table name is prefixed with its
// schema name, so it cannot collide with a user-core table of the same type name.
template <class R>
concept DatabaseModuleStorable = DatabaseStorable<R> && requires {
    requires R::databaseModuleStorable;
};

// The column keys of R, one per stored field, in field order ("id" first).
template <class R>
struct CodingKeys {
    static std::span<const FieldDescriptor> allCases() { return fieldDescriptors<R>(); }

    // The key whose column name is exactly `stringValue` (case-sensitive); null for any other text.
    static const FieldDescriptor* fromStringValue(std::string_view stringValue) {
        for (const FieldDescriptor& key : allCases()) {
            if (key.column == stringValue) {
                return &key;
            }
        }
        return nullptr;
    }

    // The table's columns: every key but "id", named and typed by the key.
    static std::vector<powersync::Column> allExceptId() {
        std::vector<powersync::Column> columns;
        for (const FieldDescriptor& key : allCases().subspan(1)) {
            columns.push_back({std::string(key.column), key.columnType});
        }
        return columns;
    }
};

// Whether a field other than `id` holds a value.
template <DatabaseStorable R>
bool containsPopulatedOptional(const R& record) {
    for (const FieldDescriptor& field : fieldDescriptors<R>().subspan(1)) {
        if (!std::holds_alternative<std::monostate>(field.get(&record))) {
            return true;
        }
    }
    return false;
}

// Every stored field in order, each optional with its presence marker.
template <DatabaseStorable R>
std::size_t hashRecord(const R& record) {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    detail::forEachField<R>([&](const auto& field) {
        if constexpr (detail::isAlwaysEmpty<decltype(field)>()) {
            combine(0);
        } else {
            const auto& value = record.*field.member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                combine(std::hash<std::string>{}(value));
            } else {
                combine(value.has_value() ? 1 : 0);
                if (value) {
                    combine(std::hash<typename Value::value_type>{}(*value));
                }
            }
        }
    });
    return seed;
}

namespace detail {

template <class R>
constexpr bool fileKeysAreTextColumns() {
    for (std::string_view key : R::fileKeys) {
        bool found = false;
        forEachField<R>([&](const auto& field) {
            found = found || (field.column == key && field.kind == FieldKind::optionalText);
        });
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

template <class R>
const std::string& DatabaseRecord<R>::schemaLessTableName() {
    // Names are never destroyed: watches may still decode rows while the process exits.
    static const std::string& name = *new std::string(camelCaseToSnakeCase(R::typeName).value());
    return name;
}

template <class R>
const std::string& DatabaseRecord<R>::tableName() {
    static const std::string& name = *new std::string([] {
        if constexpr (requires { R::declaredTableName; }) {
            return std::string(R::declaredTableName);
        } else if constexpr (DatabaseModuleStorable<R>) {
            return schema() + "_" + schemaLessTableName();
        } else {
            return schemaLessTableName();
        }
    }());
    return name;
}

template <class R>
const std::string& DatabaseRecord<R>::schema() {
    static const std::string& name = *new std::string(R::schemaName);
    return name;
}

template <class R>
powersync::Table DatabaseRecord<R>::table() {
    static const powersync::Table& definition = *new powersync::Table([] {
        powersync::Table table;
        table.name = tableName();
        table.columns = CodingKeys<R>::allExceptId();
        if constexpr (requires { R::localOnlyTable; }) {
            table.localOnly = R::localOnlyTable;
        }
        return table;
    }());
    return definition;
}

template <class R>
std::vector<std::string> DatabaseRecord<R>::fileKeyStrings() {
    static_assert(detail::fileKeysAreTextColumns<R>(),
                  "every file key names one of the record's optional text columns");
    return {std::begin(R::fileKeys), std::end(R::fileKeys)};
}

}  // namespace vccommon

template <class R>
    requires std::derived_from<R, vccommon::detail::DatabaseRecordTag> && vccommon::DatabaseStorable<R>
struct std::hash<R> {
    std::size_t operator()(const R& record) const { return vccommon::hashRecord(record); }
};
