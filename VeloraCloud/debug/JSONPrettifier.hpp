#pragma once

#include <string>
#include <string_view>

namespace vc {

// The JSON text in one canonical, pretty-printed form, so that two documents
// with the same content diff line by line: object keys sorted, every array
// sorted by its elements' compact JSON texts (stably), slashes unescaped,
// at every depth. A text that is not JSON with an object or an array at the
// top (or that nests deeper than any document worth reading) comes back
// unchanged. Never fails.
std::string prettifiedJSON(std::string_view text);

}  // namespace vc
