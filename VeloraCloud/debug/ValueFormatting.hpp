#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Date.hpp"
#include "VeloraCloud/debug/DateDisplay.hpp"

namespace vc {

// A browsed row: column name to value, as a record's dictionary form gives it.
using BrowserRow = nlohmann::json;

// The kind of a column, which decides its width and whether numbers and
// digit texts in it are read as timestamps.
enum class BrowserColumnClass { identifier, time, plain };

// Column names in display order: "id", then the creation and update dates,
// then the rest by character code.
std::vector<std::string> browserColumnOrder(std::vector<std::string> names);
BrowserColumnClass browserColumnClass(std::string_view name);
// Width in points: identifier 260, time 180, plain 130.
double browserColumnWidth(std::string_view name);
inline constexpr double kBrowserCopyButtonColumnWidth = 44;

// The texts of the browser's cells. The time zone and locale are the
// device's unless a test (or a host) gives others.
class BrowserValueFormatter {
public:
    explicit BrowserValueFormatter(DisplayTimeZone zone = DisplayTimeZone::current(),
                                   DisplayLocale locale = DisplayLocale::current());
    // The device's, made on first use and shared by every screen.
    static const BrowserValueFormatter& shared();

    // The text of `value` (nullptr: the row has none) found under `column`.
    std::string cellText(const nlohmann::json* value, std::string_view column) const;
    std::string cellText(foundation::Date value) const { return timestampText(value); }
    // Two lines: the local short date and time, then "(<UTC form> UTC)".
    std::string timestampText(foundation::Date date) const;
    // A number in a time column as a moment: seconds, milliseconds (over
    // 10^12) or microseconds (over 10^15), after 2001-01-01 when the seconds
    // lie strictly between 10^8 and 1.2 * 10^9, else after 1970.
    static foundation::Date dateFromNumber(double number);
    // A text as a moment: ISO 8601 with fractional seconds, ISO 8601, or a
    // "yyyy-MM-dd" day at midnight on the formatter's clock face.
    std::optional<foundation::Date> dateFromText(std::string_view text) const;

private:
    DisplayTimeZone zone_;
    DisplayLocale locale_;
};

// What the row copy button copies: the row as pretty-printed JSON with
// sorted keys; none when a text in it is not UTF-8 (nothing is copied then).
std::optional<std::string> browserRowJSONText(const BrowserRow& row);

// A value's plain description: numbers in their shortest decimal form,
// texts as they are, lists as [a, b, "c"].
std::string describeBrowserValue(const nlohmann::json& value);

}  // namespace vc
