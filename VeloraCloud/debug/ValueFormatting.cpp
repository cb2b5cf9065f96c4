#include "VeloraCloud/debug/ValueFormatting.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Foundation/DateText.hpp"

namespace vc {
namespace {

// Lower sorts first. Both spellings of a date share a rank, and names of equal rank are ordered by
// browserColumnOrder() itself.
int priority(std::string_view name) {
    if (name == "id") {
        return 0;
    }
    if (name == "created_at" || name == "createdAt") {
        return 1;
    }
    if (name == "updated_at" || name == "updatedAt") {
        return 2;
    }
    return 999;
}

// The size test guards the subtraction, which would wrap round for a text shorter than the suffix
// and make substr() throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A decimal floating-point number and nothing else: optional sign, digits
// with an optional fraction, an optional exponent. strtod alone would also
// take "nan", "inf", hexadecimal and leading blanks, none of which is a
// timestamp.
std::optional<double> decimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Moves `i` past a run of digits and returns how many there were, so zero means none were
    // found.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "-" do not.
    if (mantissa == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    // Anything left over rejects the text, so "2024-05-01" stops at the first "-" after 2024 and
    // is no number.
    if (i != text.size()) {
        return std::nullopt;
    }
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    // A well-formed text can still overflow: "1e999" becomes infinity and is refused here.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string shortestDouble(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Whole numbers are printed without point or exponent: 1e15 gives "1000000000000000", where
    // to_chars would choose "1e+15". The bound also keeps the cast within the range of long long.
    if (value == std::trunc(value) && std::fabs(value) < 1e16) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end comes from `result.ptr`. The shortest form
    // of a double takes at most 24 characters, which fits the buffer.
    return std::string(buffer, result.ptr);
}

// Whether both lines of a timestamp text would name a day of years 1 to 9999.
// Beyond them the short styles mislead (a two-digit year of 294247, a year 0),
// so such a value keeps its plain text; NaN and infinities name no moment.
bool nameableMoment(foundation::Date date, const DisplayTimeZone& zone) {
    const auto inYears = [](foundation::Date moment) {
        const std::int64_t microseconds = moment.microsecondsSince1970();
        return microseconds >= foundation::kEarliestDateTextMicroseconds &&
               microseconds <= foundation::kLatestDateTextMicroseconds;
    };
    if (!inYears(date)) {
        return false;
    }
    const int offset = zone.offsetSeconds ? zone.offsetSeconds(date) : 0;
    return inYears(date + std::chrono::seconds(offset));
}

}  // namespace

std::vector<std::string> browserColumnOrder(std::vector<std::string> names) {
    // Rank decides first and the name breaks ties, so "name", "updated_at", "Age", "id" become
    // "id", "updated_at", "Age", "name"; capitals sort before small letters.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int pa = priority(a);
        const int pb = priority(b);
        return pa != pb ? pa < pb : a < b;
    });
    return names;
}

BrowserColumnClass browserColumnClass(std::string_view name) {
    // Identifiers are tested first, so "date_id" is an identifier although it contains "date".
    if (name == "id" || endsWith(name, "_id") || endsWith(name, "Id")) {
        return BrowserColumnClass::identifier;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // The suffixes are matched against the name as written, so "createdAt" is a time but "format"
    // is not. Only the search for "date" ignores case, which lets "birthDate" through.
    if (endsWith(name, "_at") || endsWith(name, "At") || lower.find("date") != std::string::npos) {
        return BrowserColumnClass::time;
    }
    return BrowserColumnClass::plain;
}

double browserColumnWidth(std::string_view name) {
    switch (browserColumnClass(name)) {
        case BrowserColumnClass::identifier:
            return 260;
        case BrowserColumnClass::time:
            return 180;
        case BrowserColumnClass::plain:
            return 130;
    }
    return 130;
}

BrowserValueFormatter::BrowserValueFormatter(DisplayTimeZone zone, DisplayLocale locale)
    : zone_(std::move(zone)), locale_(std::move(locale)) {}

const BrowserValueFormatter& BrowserValueFormatter::shared() {
    // The object is never deleted, so the reference stays valid even for code that runs while the
    // process exits.
    static const BrowserValueFormatter& formatter = *new BrowserValueFormatter();
    return formatter;
}

std::string BrowserValueFormatter::timestampText(foundation::Date date) const {
    const std::string pattern = locale_.shortDatePattern + ", " + locale_.shortTimePattern;
    return formatDate(date, pattern, zone_, locale_) + "\n(" +
           formatDate(date, pattern, DisplayTimeZone::utc(), locale_) + " UTC)";
}

foundation::Date BrowserValueFormatter::dateFromNumber(double n) {
    // The larger bound must be tested first, as microseconds also exceed 1e12. 1700000000000 is
    // divided to 1.7e9 seconds, which lies outside the window below and counts from 1970, giving
    // November 2023.
    if (n > 1e15) {
        n /= 1e6;
    } else if (n > 1e12) {
        n /= 1e3;
    }
    // The window applies to the scaled seconds: 700000000 counts from 2001 and gives March 2023.
    // Both bounds are exclusive, and negative numbers fall through to 1970.
    if (n > 1e8 && n < 1.2e9) {
        return foundation::Date::fromSecondsSinceReferenceDate(n);
    }
    return foundation::Date::fromSecondsSince1970(n);
}

std::optional<foundation::Date> BrowserValueFormatter::dateFromText(std::string_view text) const {
    if (auto date = foundation::parseDate(text, foundation::DateTextForm::iso8601(true))) {
        return date;
    }
    if (auto date = foundation::parseDate(text, foundation::DateTextForm::iso8601(false))) {
        return date;
    }
    if (auto day = foundation::parseDate(text, foundation::DateTextForm::day(foundation::TimeZoneKind::gmt))) {
        // Midnight on this clock face: step back by the offset in force then.
        const int guess = zone_.offsetSeconds ? zone_.offsetSeconds(*day) : 0;
        const foundation::Date first = *day - std::chrono::seconds(guess);
        // The offset is asked again at the first estimate because the clocks may change in
        // between. If a zone goes from +12 h to +13 h at 14:00 UTC the day before, the guess is 13
        // h and the estimate 11:00 UTC; there +12 h still holds, so midnight is 12:00 UTC.
        const int actual = zone_.offsetSeconds ? zone_.offsetSeconds(first) : 0;
        return *day - std::chrono::seconds(actual);
    }
    return std::nullopt;
}

std::string BrowserValueFormatter::cellText(const nlohmann::json* value, std::string_view column) const {
    if (value == nullptr || value->is_null()) {
        return "nil";
    }
    const bool timeColumn = browserColumnClass(column) == BrowserColumnClass::time;
    if (timeColumn && value->is_number()) {
        const double number = value->get<double>();
        if (std::isfinite(number)) {
            if (const auto date = dateFromNumber(number); nameableMoment(date, zone_)) {
                return timestampText(date);
            }
        }
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (auto date = dateFromText(text); date && nameableMoment(*date, zone_)) {
            return timestampText(*date);
        }
        if (timeColumn) {
            if (auto number = decimalNumber(text)) {
                if (const auto date = dateFromNumber(*number); nameableMoment(date, zone_)) {
                    return timestampText(date);
                }
            }
        }
        return text;
    }
    if (value->is_object()) {
        try {
            return value->dump();
        } catch (const nlohmann::json::exception&) {
            // Not UTF-8: described below instead.
        }
    }
    return describeBrowserValue(*value);
}

std::optional<std::string> browserRowJSONText(const BrowserRow& row) {
    // Any JSON value serialises; what can fail is a text that is not UTF-8.
    try {
        // Indents by two spaces; the sorted keys come from the library's default object type,
        // which is an ordered map.
        return row.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Calls itself for nested values and copies texts byte by byte, so a text that is not UTF-8 does
// not make it throw as a strict dump() would.
std::string describeBrowserValue(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "nil";
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            // Unsigned values have their own case because those above the signed 64-bit maximum
            // would not survive the conversion to int64_t.
            return std::to_string(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return shortestDouble(value.get<double>());
        case nlohmann::json::value_t::string:
            return value.get<std::string>();
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& element : value) {
                if (!first) {
                    out += ", ";
                }
                first = false;
                // Texts are quoted inside a list but not on their own: [1.0, "x", null] gives [1,
                // "x", nil], and an empty list gives [].
                out += element.is_string() ? "\"" + element.get<std::string>() + "\"" : describeBrowserValue(element);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            std::string out = "[";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) {
                    out += ", ";
                }
                first = false;
                // Keys are quoted but a member's text is not: {"a": "b"} gives ["a": b].
                out += "\"" + key + "\": " + describeBrowserValue(member);
            }
            return out + "]";
        }
        default:
            // Reached for the library's remaining kinds, such as binary; the replace handler
            // substitutes bytes that are not UTF-8 instead of throwing.
            return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace vc
