#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"

namespace vc {

// A clock face: the offset from UTC in effect at each moment.
struct DisplayTimeZone {
    std::string identifier;
    std::function<int(foundation::Date)> offsetSeconds;

    static DisplayTimeZone utc();
    static DisplayTimeZone fixed(std::string identifier, int offsetSeconds);
    // The process's time zone (TZ, else the system's), with its daylight-saving rules.
    static DisplayTimeZone current();
};

// How a region writes short dates and times, as date patterns ("M/d/yy",
// "h:mm a"): the few fields a debug screen shows.
struct DisplayLocale {
    std::string identifier;
    std::string shortDatePattern;
    std::string shortTimePattern;
    std::string amSymbol = "AM";
    std::string pmSymbol = "PM";

    // The locale of a POSIX locale name ("de_CH.UTF-8"); unknown names and
    // "C"/"POSIX" write as en_US does.
    static DisplayLocale named(std::string_view posixName);
    // The user's: LC_ALL, else LC_TIME, else LANG.
    static DisplayLocale current();
};

// `date` on `zone`'s clock face through a pattern of y/yy/yyyy, M/MM, d/dd,
// H/HH, h/hh, m/mm, s/ss, SSS, a and 'quoted' literals.
std::string formatDate(foundation::Date date, std::string_view pattern, const DisplayTimeZone& zone,
                       const DisplayLocale& locale);

}  // namespace vc
