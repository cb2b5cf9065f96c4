/*
 * Stores the switch state and runs the value-changed actions on a flip, after the new state is
 * set.
 */
#include "UIKit/UISwitch.hpp"

namespace uikit {

void UISwitch::setOn(bool on, bool) { on_ = on; }

void UISwitch::sendToggle() {
    if (!isUserInteractionEnabled()) {
        return;
    }
    on_ = !on_;
    auto keep = shared_from_this();
    // Iterates over a copy, so an action may add another.
    for (const auto& action : std::vector(actions_)) {
        action(*this);
    }
}

}  // namespace uikit
