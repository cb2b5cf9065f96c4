#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "DeviceServices/SystemFact.hpp"

namespace deviceservices {

// The user's region settings.
class Locale {
public:
    static Locale& current();

    // The region of the user's locale ("CH" of "de_CH.UTF-8"): of $LC_ALL
    // when set, else of $LANG; none when that locale names no region.
    SystemFact<std::optional<std::string>> regionCode;

    // The region of one POSIX locale name ("de_CH.UTF-8@euro" -> "CH"): two
    // letters or three digits after the language, upper-cased; none otherwise.
    static std::optional<std::string> regionOf(std::string_view localeName);

private:
    Locale();
};

}  // namespace deviceservices
