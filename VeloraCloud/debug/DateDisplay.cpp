/*
 * Writes dates as text for a chosen time zone and locale. A zone supplies the offset for a given
 * moment; formatDate shifts the date by it and then walks the pattern letter by letter. The locale
 * objects carry ready-made patterns, but formatDate takes just the AM and PM symbols from them, so
 * the caller must pass the pattern it wants. The zone and locale can be fixed by name or taken
 * from the process environment.
 */
#include "VeloraCloud/debug/DateDisplay.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Foundation/DateText.hpp"

namespace vc {

DisplayTimeZone DisplayTimeZone::utc() { return fixed("UTC", 0); }

// The offset ignores the date, so there is no daylight saving. Positive values lie east of UTC:
// 3600 shows 12:00 UTC as 13:00.
DisplayTimeZone DisplayTimeZone::fixed(std::string identifier, int offsetSeconds) {
    return {std::move(identifier), [offsetSeconds](foundation::Date) { return offsetSeconds; }};
}

DisplayTimeZone DisplayTimeZone::current() {
    // TZ only supplies the label here. The offset is looked up for each date, so a summer and a
    // winter date may get different ones.
    const char* tz = std::getenv("TZ");
    return {tz != nullptr && *tz != '\0' ? tz : "Local", [](foundation::Date date) {
                return foundation::dateComponents(date, foundation::TimeZoneKind::local).utcOffsetSeconds;
            }};
}

DisplayLocale DisplayLocale::named(std::string_view posixName) {
    // Cuts off the encoding and modifier: "de_CH.UTF-8" gives the name "de_CH" and the language
    // "de", and so the pattern "dd.MM.yy". Where a mark is absent, find returns npos and substr
    // keeps the whole text.
    const std::string_view name = posixName.substr(0, posixName.find_first_of(".@"));
    const std::string_view language = name.substr(0, name.find('_'));
    DisplayLocale locale;
    locale.identifier = name.empty() || name == "C" || name == "POSIX" ? "en_US_POSIX" : std::string(name);
    // Full names are compared before languages, because these English regions would otherwise fall
    // to the month-first default. Other names, such as "en_CA", do get that default but keep their
    // own identifier.
    if (name == "en_GB" || name == "en_IE" || name == "en_AU" || name == "en_NZ") {
        locale.shortDatePattern = "dd/MM/yyyy";
        locale.shortTimePattern = "HH:mm";
    } else if (language == "de") {
        locale.shortDatePattern = "dd.MM.yy";
        locale.shortTimePattern = "HH:mm";
    } else if (language == "fr" || language == "es" || language == "it" || language == "pt") {
        locale.shortDatePattern = "dd/MM/yyyy";
        locale.shortTimePattern = "HH:mm";
    } else if (language == "ja" || language == "zh") {
        locale.shortDatePattern = "yyyy/MM/dd";
        locale.shortTimePattern = "H:mm";
    } else {
        locale.shortDatePattern = "M/d/yy";
        locale.shortTimePattern = "h:mm a";
    }
    return locale;
}

DisplayLocale DisplayLocale::current() {
    // The first variable that is set and not empty wins, in the usual POSIX order of precedence;
    // an empty one counts as unset.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return named(value);
        }
    }
    return named("C");
}

std::string formatDate(foundation::Date date, std::string_view pattern, const DisplayTimeZone& zone,
                       const DisplayLocale& locale) {
    const int offset = zone.offsetSeconds ? zone.offsetSeconds(date) : 0;
    // Reading the shifted date as GMT yields the zone's clock face: 23:30 UTC with an offset of
    // 3600 becomes 00:30 on the next day.
    const auto c = foundation::dateComponents(date + std::chrono::seconds(offset), foundation::TimeZoneKind::gmt);
    std::string out;
    const auto number = [&](int value, std::size_t width) {
        char buffer[16];
        // The width is a minimum, padded with zeros: 7 at width 2 gives "07", and 12 at width 1
        // stays "12".
        std::snprintf(buffer, sizeof buffer, "%0*d", static_cast<int>(width), value);
        out += buffer;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        // Quoted text is copied without its quotes and not read as fields. A missing closing quote
        // makes the rest of the pattern literal.
        if (letter == '\'') {
            const std::size_t end = pattern.find('\'', i + 1);
            out += pattern.substr(i + 1, (end == std::string_view::npos ? pattern.size() : end) - i - 1);
            i = end == std::string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        // A run of one letter forms one field, and its length sets the width.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter) {
            ++run;
        }
        switch (letter) {
            case 'y':
                // Only "yy" drops the century: 2005 gives "05", while "y" and "yyyy" give "2005".
                run == 2 ? number(c.year % 100, 2) : number(c.year, run);
                break;
            case 'M':
                number(c.month, run);
                break;
            case 'd':
                number(c.day, run);
                break;
            case 'H':
                number(c.hour, run);
                break;
            case 'h':
                // The twelve-hour clock has no zero: hours 0 and 12 both show 12, and 15 shows 3.
                number(c.hour % 12 == 0 ? 12 : c.hour % 12, run);
                break;
            case 'm':
                number(c.minute, run);
                break;
            case 's':
                number(c.second, run);
                break;
            case 'S':
                number(c.microsecond / 1000, 3);
                break;
            case 'a':
                out += c.hour < 12 ? locale.amSymbol : locale.pmSymbol;
                break;
            default:
                // Separators such as "/" and ":" arrive here and are copied, as are letters
                // without a meaning above.
                out.append(run, letter);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace vc
