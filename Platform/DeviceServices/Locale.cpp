/*
 * Derives a region code from the process environment and serves it through one lasting instance.
 * The environment is read again at each get() with no value set, so a changed variable shows up at
 * once.
 */
#include "DeviceServices/Locale.hpp"

#include <cctype>

#include "Foundation/ProcessInfo.hpp"

namespace deviceservices {

namespace {

std::optional<std::string> environmentRegion() {
    // The first non-empty variable decides alone: with LC_ALL "C" and LANG "de_CH" the result is
    // none, not "CH".
    for (const char* name : {"LC_ALL", "LANG"}) {
        auto value = foundation::ProcessInfo::environment(name);
        if (value && !value->empty()) {
            return Locale::regionOf(*value);
        }
    }
    return std::nullopt;
}

bool allOf(std::string_view text, int (*test)(int)) {
    for (unsigned char c : text) {
        if (test(c) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

Locale& Locale::current() {
    static Locale* locale = new Locale();
    return *locale;
}

Locale::Locale() : regionCode(environmentRegion) {}

std::optional<std::string> Locale::regionOf(std::string_view localeName) {
    const auto separator = localeName.find('_');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    auto region = localeName.substr(separator + 1);
    // Drops the encoding and modifier: "CH.UTF-8" becomes "CH". Without either, find_first_of
    // gives npos and the text stays whole.
    region = region.substr(0, region.find_first_of(".@"));
    const bool letters = region.size() == 2 && allOf(region, std::isalpha);
    const bool digits = region.size() == 3 && allOf(region, std::isdigit);
    if (!letters && !digits) {
        return std::nullopt;
    }
    std::string upper;
    for (unsigned char c : region) {
        upper += static_cast<char>(std::toupper(c));
    }
    return upper;
}

}  // namespace deviceservices
