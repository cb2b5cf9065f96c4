#pragma once

#include "UIKit/UIFont.hpp"
#include "UIKit/UIView.hpp"

#include <string>

namespace uikit {

enum class NSTextAlignment { natural, left, center, right };

// A view showing text. numberOfLines 0 means as many as the text needs.
class UILabel : public UIView {
public:
    using UIView::UIView;

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const UIFont& font() const { return font_; }
    void setFont(UIFont font) { font_ = font; }
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(UIColor color) { textColor_ = std::move(color); }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }

    // The text's size wrapped at `size.width` (on one line when
    // numberOfLines is 1), through the installed text measure.
    CGSize sizeThatFits(CGSize size) const override;
    void sizeToFit();

private:
    std::string text_;
    UIFont font_;
    UIColor textColor_ = UIColor::label();
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    int numberOfLines_ = 1;
};

}  // namespace uikit
