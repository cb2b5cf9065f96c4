#pragma once

#include "UIKit/Geometry.hpp"

#include <functional>
#include <memory>

namespace uikit {

class UIView;

// Turns touches on its view into an action. The front end (or a test) feeds
// it gestures through the send* calls; the action gets the recogniser and
// reads the state, location and translation from it. Main thread only.
class UIGestureRecognizer {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(UIGestureRecognizer&)>;

    explicit UIGestureRecognizer(Action action) : action_(std::move(action)) {}
    virtual ~UIGestureRecognizer() = default;

    State state() const { return state_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Where the touch is, in `in`'s coordinates (nullptr: the window's).
    CGPoint location(const UIView* in) const;

protected:
    void fire(State state, CGPoint locationInWindow);

private:
    friend class UIView;

    Action action_;
    std::weak_ptr<UIView> view_;
    State state_ = State::possible;
    bool enabled_ = true;
    CGPoint locationInWindow_;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    // One tap at `locationInWindow` (default: the view's centre).
    void sendTap();
    void sendTap(CGPoint locationInWindow);
};

// A drag. translation() is the movement since the gesture began or since the
// action last reset it with setTranslation.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    CGPoint translation(const UIView* in) const;
    void setTranslation(CGPoint translation, const UIView* in);

    // A drag in window coordinates: begin at a point, move by deltas, end.
    void sendBegan(CGPoint locationInWindow);
    void sendMoved(CGPoint delta);
    void sendEnded();
    // The whole drag at once: began, one change by `delta`, ended.
    void sendPan(CGPoint delta);

private:
    CGPoint translation_;
    CGPoint location_;
};

}  // namespace uikit
