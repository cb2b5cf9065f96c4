/*
 * Converts text to and from %XX escapes byte by byte, without looking at the text encoding.
 * Encoding asks a per-part table which bytes may stay; decoding accepts an escape for any byte and
 * gives up on the first malformed one.
 */
#include "Foundation/PercentEncoding.hpp"

namespace foundation {

namespace {

// Compares explicit ASCII ranges, so the locale plays no part and bytes from 0x80 up fail.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isAllowed(unsigned char c, PercentEncodingSet set) {
    if (isUnreserved(c)) {
        return true;
    }
    const std::string_view extra = [set] {
        switch (set) {
            case PercentEncodingSet::unreserved:
                return std::string_view();
            case PercentEncodingSet::pathSegment:
                return std::string_view("!$&'()*+,;=:@");
            case PercentEncodingSet::path:
                return std::string_view("!$&'()*+,;=:@/");
            case PercentEncodingSet::queryItem:
                // "&", "=" and "+" are left out since they would be read back as separators or a
                // space.
                return std::string_view("!$'()*,;:@/?");
            case PercentEncodingSet::fragment:
                return std::string_view("!$&'()*+,;=:@/?");
        }
        return std::string_view();
    }();
    return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentEncode(std::string_view text, PercentEncodingSet allowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that the shift below yields an index from 0 to 15 for bytes past 0x7F as
        // well.
        const auto c = static_cast<unsigned char>(ch);
        if (isAllowed(c, allowed)) {
            encoded += ch;
        } else {
            encoded += '%';
            // High half first: a space, 0x20, gives digits 2 and 0, so "%20".
            encoded += digits[c >> 4];
            encoded += digits[c & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter "A". The result may be any byte, zero
            // included.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (plusAsSpace && text[i] == '+') {
            decoded += ' ';
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace foundation
