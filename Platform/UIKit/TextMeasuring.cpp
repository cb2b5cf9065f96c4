/*
 * Measures text through one process-wide function that can be replaced, falling back on an
 * estimate from character counts while that function is empty.
 */
#include "UIKit/TextMeasuring.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace uikit {
namespace {

TextMeasure& installed() {
    // Allocated once and never destroyed, so measuring still works while other statics are torn
    // down at exit.
    static TextMeasure& measure = *new TextMeasure();
    return measure;
}

// Average glyph advance of a proportional system font is about 0.55 em.
CGSize estimate(std::string_view text, const UIFont& font, CGFloat maxWidth) {
    const CGFloat advance = font.pointSize * (font.monospaced ? 0.6 : 0.55);
    const CGFloat lineHeight = std::ceil(font.pointSize * 1.2);
    CGFloat widest = 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - start;
        const CGFloat width = static_cast<CGFloat>(length) * advance;
        // A limit of zero or less counts as no limit, which also keeps the division below away
        // from zero.
        if (std::isinf(maxWidth) || width <= maxWidth || maxWidth <= 0) {
            widest = std::max(widest, width);
            ++lines;
        } else {
            widest = maxWidth;
            // At 17 points the advance is 9.35, so a line of 20 is 187 wide; a limit of 100 makes
            // that 2 lines.
            lines += static_cast<int>(std::ceil(width / maxWidth));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return {std::ceil(widest), lines * lineHeight};
}

}  // namespace

CGSize measureText(std::string_view text, const UIFont& font, CGFloat maxWidth) {
    const TextMeasure& measure = installed();
    return measure ? measure(text, font, maxWidth) : estimate(text, font, maxWidth);
}

void setTextMeasure(TextMeasure measure) { installed() = std::move(measure); }

}  // namespace uikit
