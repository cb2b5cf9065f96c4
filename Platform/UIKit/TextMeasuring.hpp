#pragma once

#include "UIKit/Geometry.hpp"
#include "UIKit/UIFont.hpp"

#include <functional>
#include <string_view>

namespace uikit {

// How big a text is when set in a font and wrapped at `maxWidth` (infinity:
// no wrapping). Labels size themselves through this; a front end installs
// the measure of the fonts it really draws with, so that fitted heights match
// the pixels. Until then an estimate by character count is used. Main thread.
using TextMeasure = std::function<CGSize(std::string_view text, const UIFont& font, CGFloat maxWidth)>;

CGSize measureText(std::string_view text, const UIFont& font, CGFloat maxWidth);
// An empty measure puts the estimate back.
void setTextMeasure(TextMeasure measure);

}  // namespace uikit
