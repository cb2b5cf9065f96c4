#pragma once

#include <string>

namespace uikit {

// A colour in sRGB with alpha, each component 0...1. The system colours are
// their light-appearance values; `name` keeps which one it was, so a test can
// tell systemRed from a look-alike.
struct UIColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    std::string name;

    static UIColor rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, {}}; }
    UIColor withAlphaComponent(double alpha) const {
        UIColor c = *this;
        c.a = alpha;
        return c;
    }

    // Plain named colours.
    static UIColor black();
    static UIColor white();
    static UIColor clear();
    static UIColor red();
    static UIColor green();
    static UIColor blue();
    static UIColor orange();
    static UIColor gray();
    // System colours.
    static UIColor systemRed();
    static UIColor systemGreen();
    static UIColor systemBlue();
    static UIColor systemOrange();
    static UIColor systemPurple();
    static UIColor systemTeal();
    static UIColor systemIndigo();
    static UIColor systemYellow();
    static UIColor systemGray();
    static UIColor systemGray6();
    static UIColor systemBackground();
    static UIColor secondarySystemBackground();
    static UIColor systemGroupedBackground();
    static UIColor secondarySystemGroupedBackground();
    static UIColor label();
    static UIColor secondaryLabel();
    static UIColor separator();

    // Same components and alpha; the name is not compared.
    bool sameColor(const UIColor& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
    friend bool operator==(const UIColor& a, const UIColor& b) { return a.sameColor(b); }
};

}  // namespace uikit
