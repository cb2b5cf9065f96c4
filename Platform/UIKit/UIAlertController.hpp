#pragma once

#include "UIKit/UIViewController.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

struct UIAlertAction {
    enum class Style { defaultStyle, cancel, destructive };

    std::string title;
    Style style = Style::defaultStyle;
    // Runs once the alert has been dismissed.
    std::function<void(const UIAlertAction&)> handler;
};

// An alert or action sheet with a title, a message and its actions in the
// order added. Presented like any controller (never as a sheet).
class UIAlertController : public UIViewController {
public:
    enum class Style { actionSheet, alert };

    UIAlertController(std::optional<std::string> title, std::optional<std::string> message, Style preferredStyle);

    const std::optional<std::string>& alertTitle() const { return alertTitle_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }

    void addAction(UIAlertAction action) { actions_.push_back(std::move(action)); }
    const std::vector<UIAlertAction>& actions() const { return actions_; }

    // What a click on an action does: the alert is dismissed, then (once the
    // dismissal has ended) the action's handler runs. False when there is no
    // such action.
    bool sendAction(std::size_t index);
    bool sendAction(const std::string& title);

private:
    std::optional<std::string> alertTitle_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<UIAlertAction> actions_;
};

}  // namespace uikit
