#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vc {

// Whether every byte of `text` is ASCII, whose canonical form is itself.
bool isASCII(std::string_view text);

// The canonical composed form (NFC) of the UTF-8 `text` when it differs from
// `text`; nothing when `text` is already in that form or is not valid UTF-8
// (such a text is only ever equivalent to its own bytes).
std::optional<std::string> composedFormIfDifferent(std::string_view text);

}  // namespace vc
