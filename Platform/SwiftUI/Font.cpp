/*
 * Works out how a Font is drawn: an explicit size or weight wins, otherwise the text style
 * decides, and uiFont() combines both results into a UIKit font.
 */
#include "SwiftUI/Font.hpp"

namespace swiftui {

double Font::pointSize() const {
    if (size) {
        return *size;
    }
    switch (style) {
        case TextStyle::largeTitle:
            return 34;
        case TextStyle::title:
            return 28;
        case TextStyle::title2:
            return 22;
        case TextStyle::title3:
            return 20;
        case TextStyle::headline:
        case TextStyle::body:
            return 17;
        case TextStyle::callout:
            return 16;
        case TextStyle::subheadline:
            return 15;
        case TextStyle::footnote:
            return 13;
        case TextStyle::caption:
            return 12;
        case TextStyle::caption2:
            return 11;
    }
    // Reached only if style holds a value outside the enumerators; the body size is used then.
    return 17;
}

Font::Weight Font::resolvedWeight() const {
    if (weight) {
        return *weight;
    }
    // Headline and body are both 17 points; only this default weight tells them apart.
    return style == TextStyle::headline ? Weight::semibold : Weight::regular;
}

uikit::UIFont Font::uiFont() const {
    uikit::UIFont font;
    font.pointSize = pointSize();
    switch (resolvedWeight()) {
        case Weight::regular:
            font.weight = uikit::UIFont::Weight::regular;
            break;
        case Weight::medium:
            font.weight = uikit::UIFont::Weight::medium;
            break;
        case Weight::semibold:
            font.weight = uikit::UIFont::Weight::semibold;
            break;
        case Weight::bold:
            font.weight = uikit::UIFont::Weight::bold;
            break;
    }
    // UIFont gets just this flag, so rounded and serif come out the same as standard here.
    font.monospaced = design == Design::monospaced;
    return font;
}

}  // namespace swiftui
