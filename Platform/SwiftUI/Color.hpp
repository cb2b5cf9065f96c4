#pragma once

#include "UIKit/UIColor.hpp"

namespace swiftui {

// A SwiftUI colour: a UIKit colour underneath. The named colours are the
// system colours (Color::red() is systemRed); primary and secondary are the
// label colours.
struct Color {
    uikit::UIColor ui;

    static Color red() { return {uikit::UIColor::systemRed()}; }
    static Color green() { return {uikit::UIColor::systemGreen()}; }
    static Color blue() { return {uikit::UIColor::systemBlue()}; }
    static Color orange() { return {uikit::UIColor::systemOrange()}; }
    static Color purple() { return {uikit::UIColor::systemPurple()}; }
    static Color teal() { return {uikit::UIColor::systemTeal()}; }
    static Color indigo() { return {uikit::UIColor::systemIndigo()}; }
    static Color yellow() { return {uikit::UIColor::systemYellow()}; }
    static Color gray() { return {uikit::UIColor::systemGray()}; }
    static Color white() { return {uikit::UIColor::white()}; }
    static Color black() { return {uikit::UIColor::black()}; }
    static Color clear() { return {uikit::UIColor::clear()}; }
    static Color primary() { return {uikit::UIColor::label()}; }
    static Color secondary() { return {uikit::UIColor::secondaryLabel()}; }
    static Color fromUIColor(uikit::UIColor color) { return {std::move(color)}; }

    // The same colour with its alpha multiplied by `value`.
    Color opacity(double value) const { return {ui.withAlphaComponent(ui.a * value)}; }

    friend bool operator==(const Color& a, const Color& b) { return a.ui == b.ui; }
};

}  // namespace swiftui
