#pragma once

#include "UIKit/UIFont.hpp"

#include <optional>

namespace swiftui {

// A text font: a text style (with its size) or a fixed size, a weight and a design.
struct Font {
    enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };
    enum class Design { standard, monospaced, rounded, serif };
    enum class Weight { regular, medium, semibold, bold };

    TextStyle style = TextStyle::body;
    Design design = Design::standard;
    std::optional<Weight> weight;  // none: the style's own
    std::optional<double> size;    // a fixed size in place of the style's

    static Font of(TextStyle style, Design design = Design::standard) {
        Font f;
        f.style = style;
        f.design = design;
        return f;
    }
    static Font largeTitle() { return of(TextStyle::largeTitle); }
    static Font title() { return of(TextStyle::title); }
    static Font headline() { return of(TextStyle::headline); }
    static Font subheadline() { return of(TextStyle::subheadline); }
    static Font body() { return of(TextStyle::body); }
    static Font callout() { return of(TextStyle::callout); }
    static Font footnote() { return of(TextStyle::footnote); }
    static Font caption() { return of(TextStyle::caption); }
    static Font caption2() { return of(TextStyle::caption2); }
    static Font system(TextStyle style, Design design = Design::standard) { return of(style, design); }
    static Font system(double size, Weight weight = Weight::regular, Design design = Design::standard) {
        return {TextStyle::body, design, weight, size};
    }

    Font monospaced() const {
        Font f = *this;
        f.design = Design::monospaced;
        return f;
    }
    Font bold() const {
        Font f = *this;
        f.weight = Weight::bold;
        return f;
    }

    // Point size and weight as drawn (the default text-size category).
    double pointSize() const;
    Weight resolvedWeight() const;
    uikit::UIFont uiFont() const;

    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace swiftui
