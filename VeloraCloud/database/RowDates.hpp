#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/DateText.hpp"

namespace vc {

// The text forms of dates in local rows. Each reads zero to nine fractional
// digits (rows written by other clients carry any number, or none) and
// writes six.

// "yyyy-MM-dd HH:mm:ss.SSSSSS'Z'": how every date is written.
const foundation::DateTextForm& powerSyncLegacy();
// "yyyy-MM-dd'T'HH:mm:ss.SSSSSS", taken as GMT.
const foundation::DateTextForm& powerSyncNoTimezone();

// The date a stored text stands for: read as powerSyncLegacy, else as an
// internet date-time ("T", "Z" or an offset), else as powerSyncNoTimezone.
// None for any other text.
std::optional<foundation::Date> parseRowDate(std::string_view text);
// The date as powerSyncLegacy writes it, in GMT whatever the process's zone.
std::string formatRowDate(foundation::Date date);

}  // namespace vc
