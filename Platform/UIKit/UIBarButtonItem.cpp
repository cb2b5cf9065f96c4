/*
 * Chooses the text a bar button shows and runs its action on a click.
 */
#include "UIKit/UIBarButtonItem.hpp"

namespace uikit {

std::string UIBarButtonItem::displayText() const {
    // A title that is set wins even when it is an empty string.
    if (title_) {
        return *title_;
    }
    if (systemItem_) {
        switch (*systemItem_) {
            case SystemItem::done:
                return "Done";
            case SystemItem::cancel:
                return "Cancel";
            case SystemItem::close:
                return "Close";
            case SystemItem::add:
                return "Add";
            case SystemItem::edit:
                return "Edit";
            case SystemItem::trash:
                return "Trash";
        }
    }
    return image_ ? image_->systemName : std::string();
}

void UIBarButtonItem::sendAction() const {
    if (enabled_ && action_) {
        // Runs a copy, since the action may replace the bar's items and so destroy this one
        // together with action_.
        auto action = action_;
        action();
    }
}

}  // namespace uikit
