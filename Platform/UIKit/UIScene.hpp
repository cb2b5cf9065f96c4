#pragma once

#include <memory>
#include <vector>

namespace uikit {

class UIWindow;

// One instance of the app's user interface, as the application lists it.
class UIScene {
public:
    enum class ActivationState { unattached, foregroundActive, foregroundInactive, background };

    virtual ~UIScene() = default;

    ActivationState activationState() const { return state_; }
    void setActivationState(ActivationState state) { state_ = state; }

private:
    ActivationState state_ = ActivationState::foregroundActive;
};

// A scene with windows; it keeps them.
class UIWindowScene : public UIScene {
public:
    const std::vector<std::shared_ptr<UIWindow>>& windows() const { return windows_; }
    // The key window among windows(), if any.
    std::shared_ptr<UIWindow> keyWindow() const { return key_.lock(); }

private:
    friend class UIWindow;

    std::vector<std::shared_ptr<UIWindow>> windows_;
    std::weak_ptr<UIWindow> key_;
};

}  // namespace uikit
