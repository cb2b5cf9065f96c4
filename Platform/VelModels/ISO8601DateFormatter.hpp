#pragma once

#include "Foundation/DateText.hpp"

namespace velmodels::ISO8601DateFormatter {

// The form the backend's API answers with: an internet date-time in GMT with
// milliseconds and "Z" ("2024-05-01T10:00:00.123Z").
inline foundation::DateTextForm apiResponseFormat() { return foundation::DateTextForm::iso8601(true); }

}  // namespace velmodels::ISO8601DateFormatter
