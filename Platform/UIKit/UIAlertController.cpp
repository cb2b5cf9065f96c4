/*
 * Holds an alert's choices and carries out the chosen one, handing its handler to the dismissal as
 * completion, or running it at once when nothing presents the alert.
 */
#include "UIKit/UIAlertController.hpp"

namespace uikit {

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                                     Style preferredStyle)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(preferredStyle) {
    setModalPresentationStyle(UIModalPresentationStyle::overFullScreen);
}

bool UIAlertController::sendAction(std::size_t index) {
    if (index >= actions_.size()) {
        return false;
    }
    UIAlertAction action = actions_[index];
    // Keeps the alert alive until this call returns, even if dismissing drops its last other
    // owner.
    auto keep = shared_from_this();
    auto done = [action] {
        if (action.handler) {
            action.handler(action);
        }
    };
    if (presentingViewController()) {
        dismiss(true, done);
    } else {
        done();
    }
    return true;
}

bool UIAlertController::sendAction(const std::string& title) {
    // Among actions with the same title, the one added first wins.
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i].title == title) {
            return sendAction(i);
        }
    }
    return false;
}

}  // namespace uikit
