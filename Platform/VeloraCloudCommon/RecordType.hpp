#pragma once

#include <any>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "PowerSync/Table.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

namespace vccommon {

class AnyRecord;

// One record type at run time: what the schema registry keeps, and what code
// that handles records of any registered type (row codec, debug browser)
// works with. There is exactly one per record type (recordType<R>()), so the
// descriptor's address is the type's identity.
struct RecordType {
    std::string typeName;
    std::string schema;
    std::string tableName;
    // The table definition of a TableRepresenting type.
    std::optional<powersync::Table> table;
    // The file keys of a FileRepresenting type.
    std::optional<std::vector<std::string>> fileKeyStrings;
    std::span<const FieldDescriptor> fields;

    // A record with every field empty and `id` empty, to be filled through
    // AnyRecord::set.
    AnyRecord (*makeEmpty)();
    // As decodeJSON<R>.
    AnyRecord (*decodeJSON)(const nlohmann::json& json, const JSONCodingOptions& options);

    // Hooks behind AnyRecord; each takes records of this type only.
    void* (*address)(std::any& record);
    const void* (*constAddress)(const std::any& record);
    nlohmann::json (*encodeJSON)(const std::any& record, const JSONCodingOptions& options);
    std::string (*describe)(const std::any& record);
    bool (*equal)(const std::any& a, const std::any& b);
    std::size_t (*hash)(const std::any& record);

    // The stored field named exactly `column`, or null.
    const FieldDescriptor* field(std::string_view column) const;

    bool operator==(const RecordType& other) const { return this == &other; }
};

// A record of any registered type, held by value.
class AnyRecord {
public:
    template <DatabaseStorable R>
    explicit AnyRecord(R record);

    const RecordType& type() const { return *type_; }

    // The record as R, or null when it is of another type.
    template <DatabaseStorable R>
    const R* as() const {
        return std::any_cast<R>(&value_);
    }

    // `field` must be one of type().fields.
    FieldValue get(const FieldDescriptor& field) const { return field.get(type_->constAddress(value_)); }
    void set(const FieldDescriptor& field, const FieldValue& value) { field.set(type_->address(value_), value); }

    nlohmann::json encodeJSON(const JSONCodingOptions& options = JSONCodingOptions::iso8601()) const {
        return type_->encodeJSON(value_, options);
    }
    std::string description() const { return type_->describe(value_); }
    std::size_t hash() const { return type_->hash(value_); }

    // Equal when of the same type and equal as records of it.
    friend bool operator==(const AnyRecord& a, const AnyRecord& b) {
        return a.type_ == b.type_ && a.type_->equal(a.value_, b.value_);
    }

private:
    const RecordType* type_;
    std::any value_;
};

namespace detail {

template <DatabaseStorable R>
RecordType makeRecordType() {
    RecordType type{
        std::string(R::typeName),
        R::schema(),
        R::tableName(),
        std::nullopt,
        std::nullopt,
        fieldDescriptors<R>(),
        [] { return AnyRecord(R{}); },
        [](const nlohmann::json& json, const JSONCodingOptions& options) {
            return AnyRecord(vccommon::decodeJSON<R>(json, options));
        },
        [](std::any& record) -> void* { return std::any_cast<R>(&record); },
        [](const std::any& record) -> const void* { return std::any_cast<R>(&record); },
        [](const std::any& record, const JSONCodingOptions& options) {
            return vccommon::encodeJSON(std::any_cast<const R&>(record), options);
        },
        [](const std::any& record) { return vccommon::describe(std::any_cast<const R&>(record)); },
        [](const std::any& a, const std::any& b) { return std::any_cast<const R&>(a) == std::any_cast<const R&>(b); },
        [](const std::any& record) { return hashRecord(std::any_cast<const R&>(record)); },
    };
    if constexpr (TableRepresenting<R>) {
        type.table = R::table();
    }
    if constexpr (FileRepresenting<R>) {
        type.fileKeyStrings = R::fileKeyStrings();
    }
    return type;
}

}  // namespace detail

// R's descriptor, built once per process on first use.
template <DatabaseStorable R>
const RecordType& recordType() {
    static const RecordType& type = *new RecordType(detail::makeRecordType<R>());
    return type;
}

template <DatabaseStorable R>
AnyRecord::AnyRecord(R record) : type_(&recordType<R>()), value_(std::move(record)) {}

}  // namespace vccommon
