/*
 * Describes a font by size, weight and fixed or proportional pitch, as a plain value that is
 * copied freely and holds no font data.
 */
#pragma once

#include "UIKit/Geometry.hpp"

namespace uikit {

struct UIFont {
    enum class Weight { regular, medium, semibold, bold };

    CGFloat pointSize = 17;
    Weight weight = Weight::regular;
    bool monospaced = false;

    static UIFont systemFont(CGFloat size, Weight weight = Weight::regular) { return {size, weight, false}; }
    static UIFont boldSystemFont(CGFloat size) { return {size, Weight::bold, false}; }
    static UIFont monospacedSystemFont(CGFloat size, Weight weight = Weight::regular) { return {size, weight, true}; }

    // Sizes are compared exactly, so 17 and 17.001 are different fonts.
    friend bool operator==(const UIFont&, const UIFont&) = default;
};

}  // namespace uikit
