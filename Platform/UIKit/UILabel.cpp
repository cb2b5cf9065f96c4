/*
 * Sizes a label by measuring its text and then capping the height at its line limit.
 */
#include "UIKit/UILabel.hpp"

#include "UIKit/TextMeasuring.hpp"

#include <algorithm>

namespace uikit {

CGSize UILabel::sizeThatFits(CGSize size) const {
    const CGFloat wrapWidth = numberOfLines_ == 1 || size.width <= 0 ? CGFloatInfinity : size.width;
    CGSize fitted = measureText(text_, font_, wrapWidth);
    if (numberOfLines_ > 1) {
        const CGSize oneLine = measureText("X", font_, CGFloatInfinity);
        fitted.height = std::min(fitted.height, oneLine.height * numberOfLines_);
    }
    return fitted;
}

void UILabel::sizeToFit() { setSize(sizeThatFits({CGFloatInfinity, CGFloatInfinity})); }

}  // namespace uikit
