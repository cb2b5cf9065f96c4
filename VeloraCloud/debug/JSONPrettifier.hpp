#pragma once

#include <string>
#include <string_view>

namespace vc {

// The JSON text in one canonical, pretty-printed form, so that two documents
// with the same content diff line by line: object keys sorted, every array
// sorted by its elements' compact JSON texts (stably), slashes unescaped,
// at every depth. Keys and sort texts order by their canonical composition
// (NFC), so "\u00E9" and "e\u0301" sort alike, while the text written keeps
// the characters as they came. Integers keep all their digits; other
// numbers are written as the shortest form of the double they denote, or as
// they came when beyond a double's range. A text that is not JSON with an
// object or an array at the top (or that nests deeper than 256 levels, or is
// 2 GiB or more) comes back unchanged. The whole of `text` is read, NUL
// bytes included. A value's compact text, which its array sorts by, is made
// once and reused by the arrays above it, so depth alone (arrays of one
// element, objects) adds nothing to the cost. Never fails.
std::string prettifiedJSON(std::string_view text);

}  // namespace vc
