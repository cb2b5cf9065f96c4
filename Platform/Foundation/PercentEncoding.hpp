#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Which characters a URL part may hold as they are; every other byte
// (including every non-ASCII byte of UTF-8) is written as %XX.
enum class PercentEncodingSet {
    unreserved,   // letters, digits and "-._~" only
    pathSegment,  // one path segment: unreserved, "!$&'()*+,;=:@" (not "/")
    path,         // a path: pathSegment and "/"
    queryItem,    // a query item's name or value: unreserved and "!$'()*,;:@/?" (not "&=+#")
    fragment,     // unreserved, "!$&'()*+,;=:@/?"
};

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int hexDigitValue(char c);

std::string percentEncode(std::string_view text, PercentEncodingSet allowed);
// None when a "%" is not followed by two hexadecimal digits. With
// `plusAsSpace`, "+" reads as a space (the form encoding of query strings).
std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace foundation
