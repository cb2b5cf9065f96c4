#pragma once

#include <string>

namespace vccore {

// The language the device's user reads, as a lower-case ISO 639 code ("en",
// "de", "gsw"): the first usable entry of $LANGUAGE, $LC_ALL, $LC_MESSAGES,
// $LANG (the order in which the C library picks message languages); "C" and
// "POSIX" are not languages. "en" when none names one.
std::string getDeviceLanguage();

}  // namespace vccore
