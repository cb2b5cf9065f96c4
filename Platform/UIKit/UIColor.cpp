/*
 * Builds the named colours from channel values of 0 to 255, scaled to 0...1, and stores the name
 * beside them. Each call returns a new value, so altering one leaves later calls unaffected.
 * Comparison ignores the name, so several of these colours are equal to each other.
 */
#include "UIKit/UIColor.hpp"

namespace uikit {
namespace {

// Dividing by 255.0 keeps the arithmetic in floating point; 128 becomes about 0.502, where integer
// division would give 0. Alpha is not scaled and is given as 0...1.
UIColor named(const char* name, int r, int g, int b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a, name};
}

}  // namespace

UIColor UIColor::black() { return named("black", 0, 0, 0); }
UIColor UIColor::white() { return named("white", 255, 255, 255); }
// Differs from black() in alpha alone.
UIColor UIColor::clear() { return named("clear", 0, 0, 0, 0); }
UIColor UIColor::red() { return named("red", 255, 0, 0); }
UIColor UIColor::green() { return named("green", 0, 255, 0); }
UIColor UIColor::blue() { return named("blue", 0, 0, 255); }
UIColor UIColor::orange() { return named("orange", 255, 128, 0); }
UIColor UIColor::gray() { return named("gray", 128, 128, 128); }
UIColor UIColor::systemRed() { return named("systemRed", 255, 59, 48); }
UIColor UIColor::systemGreen() { return named("systemGreen", 52, 199, 89); }
UIColor UIColor::systemBlue() { return named("systemBlue", 0, 122, 255); }
UIColor UIColor::systemOrange() { return named("systemOrange", 255, 149, 0); }
UIColor UIColor::systemPurple() { return named("systemPurple", 175, 82, 222); }
UIColor UIColor::systemTeal() { return named("systemTeal", 48, 176, 199); }
UIColor UIColor::systemIndigo() { return named("systemIndigo", 88, 86, 214); }
UIColor UIColor::systemYellow() { return named("systemYellow", 255, 204, 0); }
UIColor UIColor::systemGray() { return named("systemGray", 142, 142, 147); }
// Has the same components as secondarySystemBackground and systemGroupedBackground, so only the
// name tells the three apart.
UIColor UIColor::systemGray6() { return named("systemGray6", 242, 242, 247); }
UIColor UIColor::systemBackground() { return named("systemBackground", 255, 255, 255); }
UIColor UIColor::secondarySystemBackground() { return named("secondarySystemBackground", 242, 242, 247); }
UIColor UIColor::systemGroupedBackground() { return named("systemGroupedBackground", 242, 242, 247); }
UIColor UIColor::secondarySystemGroupedBackground() { return named("secondarySystemGroupedBackground", 255, 255, 255); }
UIColor UIColor::label() { return named("label", 0, 0, 0); }
// Shares its channels with separator(); the alpha, 0.6 against 0.29, makes them unequal.
UIColor UIColor::secondaryLabel() { return named("secondaryLabel", 60, 60, 67, 0.6); }
UIColor UIColor::separator() { return named("separator", 60, 60, 67, 0.29); }

}  // namespace uikit
