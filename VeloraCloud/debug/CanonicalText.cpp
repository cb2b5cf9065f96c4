#include "VeloraCloud/debug/CanonicalText.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace vc {

bool isASCII(std::string_view text) {
    // Eight bytes at a time: the texts compared here are mostly long ASCII.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

namespace {

// Whether every character is below U+0300: no byte from 0xCC up, which in
// UTF-8 starts the combining marks and everything after them. Such text
// (Latin, with its precomposed letters) is composed already, and so is a
// text that is not UTF-8 as far as the comparisons here go.
bool belowCombiningMarks(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xCC; });
}

}  // namespace

std::optional<std::string> composedFormIfDifferent(std::string_view text) {
    if (belowCombiningMarks(text) || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Most text is composed already: check that on the UTF-8 itself.
    const icu::Normalizer2* composer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) ||
        composer->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status) ||
        U_FAILURE(status)) {
        return std::nullopt;
    }
    const auto length = static_cast<int32_t>(text.size());
    // UTF-8 never takes fewer code units in UTF-16 than it has bytes.
    thread_local std::vector<UChar> wide;
    wide.resize(static_cast<std::size_t>(length) + 1);
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wideLength, text.data(), length, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    if (unorm2_spanQuickCheckYes(nfc, wide.data(), wideLength, &status) == wideLength || U_FAILURE(status)) {
        return std::nullopt;
    }
    // Composition can lengthen a text (a few characters decompose and
    // recompose differently); ask for the size when the first guess is short.
    thread_local std::vector<UChar> composed;
    composed.resize(static_cast<std::size_t>(wideLength) + 16);
    int32_t composedLength =
        unorm2_normalize(nfc, wide.data(), wideLength, composed.data(), static_cast<int32_t>(composed.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        composed.resize(static_cast<std::size_t>(composedLength));
        composedLength = unorm2_normalize(nfc, wide.data(), wideLength, composed.data(),
                                          static_cast<int32_t>(composed.size()), &status);
    }
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(composedLength) * 3, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, composed.data(), composedLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(outLength));
    if (out == text) {
        return std::nullopt;
    }
    return out;
}

}  // namespace vc
