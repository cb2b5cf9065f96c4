#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"

namespace vccommon {

// How a record's dates look in JSON: each coder has its own text form (the
// local database stores one, the backend's REST interface sends another), so
// the form travels with the call instead of living in the records.
struct JSONCodingOptions {
    // The text a date field is written as.
    std::function<std::string(foundation::Date)> encodeDate;
    // The date a text stands for; none when the text is in no accepted form,
    // which fails the decoding with "Invalid date format: " and the text (with
    // "Date outside years 1-9999: " when the text names a moment outside them).
    std::function<std::optional<foundation::Date>(std::string_view)> decodeDate;

    // Internet date-times: written with six fractional digits and "Z"; read
    // with or without a fraction, with "Z" or an offset. What the backend's
    // REST interface speaks, and the default.
    static const JSONCodingOptions& iso8601();
};

}  // namespace vccommon
