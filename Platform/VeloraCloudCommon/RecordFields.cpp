/*
 * Moves values between record members and the type-neutral FieldValue, for the get and set
 * functions of the field descriptors. Reading copies a member, or gives none for an empty
 * optional. Writing accepts the member's own alternative, turns none into an empty optional, and
 * adds a few conversions for booleans and decimals; whatever is left fails with an error naming
 * the record type and column. Checks come before the assignment, so a rejected value leaves the
 * member unchanged.
 */
#include "VeloraCloudCommon/RecordFields.hpp"

#include <cmath>

#include "VeloraCloudCommon/RecordCodingError.hpp"

namespace vccommon::detail {
namespace {

const char* valueKindName(const FieldValue& value) {
    // The cases follow the order of alternatives in FieldValue, so reordering that variant means
    // updating them: index 2 is double, and index 6 falls to the default as a boolean.
    switch (value.index()) {
        case 0: return "none";
        case 1: return "an integer";
        case 2: return "a double";
        case 3: return "a text";
        case 4: return "a decimal";
        case 5: return "a date";
        default: return "a boolean";
    }
}

[[noreturn]] void throwMismatch(const FieldValue& value, const char* expected, std::string_view recordType,
                                std::string_view column) {
    throw RecordDecodingError(RecordDecodingError::Kind::typeMismatch, std::string(recordType), std::string(column),
                              std::string("expected ") + expected + ", found " + valueKindName(value));
}

template <class T>
FieldValue optionalValue(const std::optional<T>& value) {
    return value ? FieldValue(*value) : FieldValue();
}

// Stores the alternative T of `value`, or none; anything else is a mismatch.
template <class T>
void assignExact(std::optional<T>& member, const FieldValue& value, const char* expected,
                 std::string_view recordType, std::string_view column) {
    if (std::holds_alternative<std::monostate>(value)) {
        member.reset();
    } else if (const T* exact = std::get_if<T>(&value)) {
        // get_if matches the exact alternative only, so a double offered to an integer field is a
        // mismatch even when it is 3.0.
        member = *exact;
    } else {
        throwMismatch(value, expected, recordType, column);
    }
}

}  // namespace

FieldValue toFieldValue(const std::string& value) { return value; }
FieldValue toFieldValue(const std::optional<std::string>& value) { return optionalValue(value); }
FieldValue toFieldValue(const std::optional<foundation::Date>& value) { return optionalValue(value); }
FieldValue toFieldValue(const std::optional<bool>& value) { return optionalValue(value); }
FieldValue toFieldValue(const std::optional<std::int64_t>& value) { return optionalValue(value); }
FieldValue toFieldValue(const std::optional<foundation::Decimal>& value) { return optionalValue(value); }

void assignFieldValue(std::string& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column) {
    if (const std::string* text = std::get_if<std::string>(&value)) {
        member = *text;
    } else if (std::holds_alternative<std::monostate>(value)) {
        // None gets its own error kind here, since a std::string has no state for it distinct from
        // a blank text; a blank text itself is accepted.
        throw RecordDecodingError(RecordDecodingError::Kind::valueNotFound, std::string(recordType),
                                  std::string(column), "a required text cannot be none");
    } else {
        throwMismatch(value, "a text", recordType, column);
    }
}

void assignFieldValue(std::optional<std::string>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column) {
    assignExact(member, value, "a text", recordType, column);
}

void assignFieldValue(std::optional<foundation::Date>& member, const FieldValue& value,
                      std::string_view recordType, std::string_view column) {
    assignExact(member, value, "a date", recordType, column);
}

void assignFieldValue(std::optional<bool>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column) {
    if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        // Integer columns hold booleans as numbers: 0 becomes false, while 1, 2 and -1 all become
        // true.
        member = *integer != 0;
    } else {
        assignExact(member, value, "a boolean", recordType, column);
    }
}

void assignFieldValue(std::optional<std::int64_t>& member, const FieldValue& value, std::string_view recordType,
                      std::string_view column) {
    assignExact(member, value, "an integer", recordType, column);
}

void assignFieldValue(std::optional<foundation::Decimal>& member, const FieldValue& value,
                      std::string_view recordType, std::string_view column) {
    if (const double* real = std::get_if<double>(&value)) {
        // A real column gives back a double, so it is converted first, and the member is assigned
        // only once the result is known to exist.
        auto decimal = foundation::Decimal::fromDouble(*real);
        if (!decimal) {
            throw RecordDecodingError(RecordDecodingError::Kind::dataCorrupted, std::string(recordType),
                                      std::string(column), "a decimal cannot be NaN or infinite");
        }
        member = *decimal;
    } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        // Built straight from the integer, without a detour through double, which cannot hold
        // every 64-bit integer exactly.
        member = foundation::Decimal(*integer);
    } else {
        assignExact(member, value, "a decimal", recordType, column);
    }
}

}  // namespace vccommon::detail
