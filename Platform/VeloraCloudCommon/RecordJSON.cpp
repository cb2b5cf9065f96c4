/*
 * Writes record members into a JSON object and reads them back, with encodeJSON and decodeJSON in
 * the header picking an overload for each field by its member type. The encoders set a key only
 * for a held value, so an empty optional leaves the object as it was. The decoders look up the
 * column, check the JSON type before converting, and assign the member last, so a throw leaves
 * that member untouched. Column errors pass through one helper that attaches the record type and
 * column.
 */
#include "VeloraCloudCommon/RecordJSON.hpp"

#include <cmath>
#include <limits>

#include "Foundation/DateText.hpp"

namespace vccommon::detail {
namespace {

using Kind = RecordDecodingError::Kind;

// Copies the views into strings because the exception can outlive the text they point at.
[[noreturn]] void fail(const DecodingContext& context, std::string_view column, Kind kind, std::string detail) {
    throw RecordDecodingError(kind, std::string(context.recordType), std::string(column), std::move(detail));
}

// Names the JSON type, not the value: a 1 in a boolean column gives "expected a boolean, found
// number".
[[noreturn]] void mismatch(const DecodingContext& context, std::string_view column, const char* expected,
                           const nlohmann::json& found) {
    fail(context, column, Kind::typeMismatch, std::string("expected ") + expected + ", found " + found.type_name());
}

// The value under `column`, or null when the key is missing or null.
const nlohmann::json* present(const DecodingContext& context, std::string_view column) {
    auto it = context.object.find(column);
    if (it == context.object.end() || it->is_null()) {
        return nullptr;
    }
    // Points into context.object, so it is valid only while that object lives unchanged.
    return &*it;
}

}  // namespace

void encodeMember(nlohmann::json& object, std::string_view column, const std::string& value,
                  const JSONCodingOptions&) {
    // Written without a test, so an empty string still yields a key, unlike the optionals below.
    object[std::string(column)] = value;
}

void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<std::string>& value,
                  const JSONCodingOptions&) {
    if (value) {
        object[std::string(column)] = *value;
    }
}

void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<foundation::Date>& value,
                  const JSONCodingOptions& options) {
    if (value) {
        object[std::string(column)] = options.encodeDate(*value);
    }
}

void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<bool>& value,
                  const JSONCodingOptions&) {
    // Tests whether a flag is held, not its value, so a held false is written as false.
    if (value) {
        object[std::string(column)] = *value;
    }
}

void encodeMember(nlohmann::json& object, std::string_view column, const std::optional<std::int64_t>& value,
                  const JSONCodingOptions&) {
    if (value) {
        object[std::string(column)] = *value;
    }
}

void encodeMember(nlohmann::json& object, std::string_view column,
                  const std::optional<foundation::Decimal>& value, const JSONCodingOptions&) {
    if (value) {
        object[std::string(column)] = *value;
    }
}

void decodeMember(const DecodingContext& context, std::string_view column, std::string& member) {
    // Looks up the key itself because present() would merge two cases kept apart here: a missing
    // key is keyNotFound, a null is valueNotFound. An empty string is accepted.
    auto it = context.object.find(column);
    if (it == context.object.end()) {
        fail(context, column, Kind::keyNotFound, "the key is missing");
    }
    if (it->is_null()) {
        fail(context, column, Kind::valueNotFound, "expected a string, found null");
    }
    if (!it->is_string()) {
        mismatch(context, column, "a string", *it);
    }
    member = it->get_ref<const std::string&>();
}

void decodeMember(const DecodingContext& context, std::string_view column, std::optional<std::string>& member) {
    const nlohmann::json* value = present(context, column);
    if (value == nullptr) {
        // Leaves the member as the caller had it instead of clearing it. decodeJSON passes a newly
        // built record, so there the member keeps its initial value; the other optional overloads
        // work the same way.
        return;
    }
    if (!value->is_string()) {
        mismatch(context, column, "a string", *value);
    }
    member = value->get_ref<const std::string&>();
}

void decodeMember(const DecodingContext& context, std::string_view column,
                  std::optional<foundation::Date>& member) {
    const nlohmann::json* value = present(context, column);
    if (value == nullptr) {
        return;
    }
    if (!value->is_string()) {
        mismatch(context, column, "a date string", *value);
    }
    const auto& text = value->get_ref<const std::string&>();
    auto date = context.options.decodeDate(text);
    if (!date) {
        // Both cases are dataCorrupted; only the message tells a year out of range from text that
        // is no date.
        fail(context, column, Kind::dataCorrupted,
             (foundation::isDateTextOutsideYears(text) ? "Date outside years 1-9999: " : "Invalid date format: ") +
                 text);
    }
    member = *date;
}

void decodeMember(const DecodingContext& context, std::string_view column, std::optional<bool>& member) {
    const nlohmann::json* value = present(context, column);
    if (value == nullptr) {
        return;
    }
    if (!value->is_boolean()) {
        mismatch(context, column, "a boolean", *value);
    }
    member = value->get<bool>();
}

void decodeMember(const DecodingContext& context, std::string_view column, std::optional<std::int64_t>& member) {
    const nlohmann::json* value = present(context, column);
    if (value == nullptr) {
        return;
    }
    // Must come before the is_number_integer test, which is also true for unsigned values.
    // 9223372036854775807 passes, while 9223372036854775808 is one too large and is refused; read
    // straight as a signed integer it would turn negative.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(context, column, Kind::dataCorrupted, "the number " + value->dump() + " does not fit in 64 bits");
        }
        member = static_cast<std::int64_t>(unsignedValue);
    } else if (value->is_number_integer()) {
        // Already held as a signed 64-bit value, so it needs no range check.
        member = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        // A float that names an integer (5.0, 1e3) is that integer. Beyond
        // 2^53 a double no longer tells which integer the text named (an
        // integer text outside 64 bits arrives as a float rounded to 2^63),
        // and integers that large arrive as JSON integers anyway.
        constexpr double kLargestExactInteger = 9007199254740992.0;
        const double number = value->get<double>();
        // 5.5 fails because it truncates to 5, and NaN fails because it is unequal to itself.
        // Infinity equals its own truncation, so the bounds have to catch it; they also keep the
        // cast below defined. Both bounds are inclusive.
        if (std::trunc(number) != number || number < -kLargestExactInteger || number > kLargestExactInteger) {
            fail(context, column, Kind::dataCorrupted,
                 "the number " + value->dump() + " is not an integer within 64 bits");
        }
        member = static_cast<std::int64_t>(number);
    } else {
        mismatch(context, column, "an integer number", *value);
    }
}

void decodeMember(const DecodingContext& context, std::string_view column,
                  std::optional<foundation::Decimal>& member) {
    const nlohmann::json* value = present(context, column);
    if (value == nullptr) {
        return;
    }
    // Takes integer and floating numbers alike, but a number sent as text, such as "1.25", is a
    // mismatch.
    if (!value->is_number()) {
        mismatch(context, column, "a number", *value);
    }
    member = value->get<foundation::Decimal>();
}

void throwNotAnObject(std::string_view recordType, const nlohmann::json& json) {
    // The column stays empty because the whole value is at fault, not one field; an array gives
    // "expected an object, found array".
    throw RecordDecodingError(Kind::typeMismatch, std::string(recordType), "",
                              std::string("expected an object, found ") + json.type_name());
}

}  // namespace vccommon::detail
