#pragma once

#include <nlohmann/json.hpp>

#include "VeloraCloudCommon/JSONCodingOptions.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"
#include "VeloraCloudCommon/RecordFields.hpp"

namespace vccommon {

namespace detail {

// One overload per member type. Encoding writes an optional only when it holds
// a value; decoding treats a missing key or null as none and throws
// RecordDecodingError naming the column for a value of the wrong type.
void encodeMember(nlohmann::json& object, std::string_view column, const std::string& value,
                  const JSONCodingOptions& options);
void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<std::string>& value,
                  const JSONCodingOptions& options);
void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<foundation::Date>& value,
                  const JSONCodingOptions& options);
void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<bool>& value,
                  const JSONCodingOptions& options);
void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<std::int64_t>& value,
                  const JSONCodingOptions& options);
void encodeMember(nlohmann::json& object, std::string_view column,
                  const std::optional<foundation::Decimal>& value, const JSONCodingOptions& options);

struct DecodingContext {
    const nlohmann::json& object;
    std::string_view recordType;
    const JSONCodingOptions& options;
};

void decodeMember(const DecodingContext& context, std::string_view column, std::string& member);
void decodeMember(const DecodingContext& context, std::string_view column, std::optional<std::string>& member);
void decodeMember(const DecodingContext& context, std::string_view column,
                  std::optional<foundation::Date>& member);
void decodeMember(const DecodingContext& context, std::string_view column, std::optional<bool>& member);
void decodeMember(const DecodingContext& context, std::string_view column, std::optional<std::int64_t>& member);
void decodeMember(const DecodingContext& context, std::string_view column,
                  std::optional<foundation::Decimal>& member);

[[noreturn]] void throwNotAnObject(std::string_view recordType, const nlohmann::json& json);

}  // namespace detail

// The object being decoded, as a field's own decoder sees it.
using JSONDecodingContext = detail::DecodingContext;

// A field whose JSON value is read by a rule of its own instead of its kind's
// (a text column that the backend may also send as a list, say). Only JSON
// decoding differs: encoding, rows, equality and the table definition treat
// it as the field it wraps. `decode` gets the whole object, leaves the member
// none for a missing key and throws RecordDecodingError on a bad value.
template <class R, class Member>
struct CustomDecodedField : Field<R, Member> {
    void (*decode)(const JSONDecodingContext& context, std::string_view column, Member& member);
};

template <class R, class Member>
constexpr CustomDecodedField<R, Member> decodedBy(
    Field<R, Member> field, void (*decode)(const JSONDecodingContext&, std::string_view, Member&)) {
    return {field, decode};
}

// The standard JSON rule of the member's kind, for a custom decoder to fall back on.
template <class Member>
void decodeStandardMember(const JSONDecodingContext& context, std::string_view column, Member& member) {
    detail::decodeMember(context, column, member);
}

namespace detail {
template <class F>
concept HasCustomDecoder = requires(const F& field) { field.decode; };
}  // namespace detail

// The record as a JSON object: "id" always, then every optional field that
// holds a value under its column key; an empty field writes no key (never a
// null). Dates go through `options.encodeDate`.
template <class R>
nlohmann::json encodeJSON(const R& record, const JSONCodingOptions& options = JSONCodingOptions::iso8601()) {
    nlohmann::json object = nlohmann::json::object();
    detail::forEachField<R>([&](const auto& field) {
        if constexpr (!detail::isAlwaysEmpty<decltype(field)>()) {
            detail::encodeMember(object, field.column, record.*field.member, options);
        }
    });
    return object;
}

// A record from a JSON object. "id" must hold a text; every other column key
// may be missing or null (none) or hold a value of its field's kind: a text,
// a boolean, an integer number within 64 bits, any number for a decimal
// (exactly: 1.25 stays 1.25), a date text that `options.decodeDate` accepts;
// a CustomDecodedField follows its own rule.
// Keys that are not column keys are ignored. Throws RecordDecodingError
// naming the first field at fault; no partial record is returned.
template <class R>
R decodeJSON(const nlohmann::json& json, const JSONCodingOptions& options = JSONCodingOptions::iso8601()) {
    if (!json.is_object()) {
        detail::throwNotAnObject(R::typeName, json);
    }
    const detail::DecodingContext context{json, R::typeName, options};
    R record;
    detail::forEachField<R>([&](const auto& field) {
        if constexpr (detail::HasCustomDecoder<std::remove_cvref_t<decltype(field)>>) {
            field.decode(context, field.column, record.*field.member);
        } else if constexpr (!detail::isAlwaysEmpty<decltype(field)>()) {
            detail::decodeMember(context, field.column, record.*field.member);
        }
    });
    return record;
}

}  // namespace vccommon
