#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace foundation {

// Letter case of the identifiers, codes and keywords the backend and the
// stores use; other bytes (including UTF-8 sequences) stay as they are.
inline std::string lowercasedASCII(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

inline bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    });
}

}  // namespace foundation
