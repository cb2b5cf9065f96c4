#pragma once

#include "UIKit/UIColor.hpp"
#include "UIKit/UIImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

// A button of a navigation bar: a system item, a title or a symbol image.
// sendAction() is what a click does.
class UIBarButtonItem {
public:
    enum class SystemItem { done, cancel, close, add, edit, trash };
    enum class Style { plain, done };

    UIBarButtonItem(SystemItem item, std::function<void()> action)
        : systemItem_(item), action_(std::move(action)) {}
    UIBarButtonItem(std::string title, Style style, std::function<void()> action)
        : title_(std::move(title)), style_(style), action_(std::move(action)) {}
    UIBarButtonItem(UIImage image, Style style, std::function<void()> action)
        : image_(std::move(image)), style_(style), action_(std::move(action)) {}
    // A title beside a symbol image.
    UIBarButtonItem(std::string title, UIImage image, Style style, std::function<void()> action)
        : title_(std::move(title)), image_(std::move(image)), style_(style), action_(std::move(action)) {}

    std::optional<SystemItem> systemItem() const { return systemItem_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<UIImage>& image() const { return image_; }
    Style style() const { return style_; }
    std::optional<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = std::move(color); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // What a front end writes on the button: the title, else the system
    // item's word ("Done", "Close"...), else the image's symbol name.
    std::string displayText() const;

    // Runs the action when enabled.
    void sendAction() const;

private:
    std::optional<SystemItem> systemItem_;
    std::optional<std::string> title_;
    std::optional<UIImage> image_;
    Style style_ = Style::plain;
    std::optional<UIColor> tintColor_;
    bool enabled_ = true;
    std::function<void()> action_;
};

struct UINavigationItem {
    enum class LargeTitleDisplayMode { automatic, always, never };

    // The bar's title; none: the controller's title.
    std::optional<std::string> title;
    std::vector<std::shared_ptr<UIBarButtonItem>> leftBarButtonItems;
    std::vector<std::shared_ptr<UIBarButtonItem>> rightBarButtonItems;
    LargeTitleDisplayMode largeTitleDisplayMode = LargeTitleDisplayMode::automatic;
    bool hidesBackButton = false;

    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { leftBarButtonItems = {std::move(item)}; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { rightBarButtonItems = {std::move(item)}; }
};

}  // namespace uikit
