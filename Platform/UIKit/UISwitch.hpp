#pragma once

#include "UIKit/UIView.hpp"

#include <functional>
#include <vector>

namespace uikit {

// An on/off switch. setOn changes it silently; a user's flip (sendToggle,
// what a click does) changes it and then runs the value-changed actions.
class UISwitch : public UIView {
public:
    UISwitch() : UIView(CGRect{0, 0, 51, 31}) {}

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);

    using Action = std::function<void(UISwitch&)>;
    void addValueChangedAction(Action action) { actions_.push_back(std::move(action)); }

    void sendToggle();

private:
    bool on_ = false;
    std::vector<Action> actions_;
};

}  // namespace uikit
