/*
 * Every send call ends in fire(), which records the state and window location and then runs the
 * action. A pan adds up its deltas before firing, and has to start with sendBegan, which clears
 * what the previous drag left.
 */
#include "UIKit/UIGestureRecognizer.hpp"

#include "UIKit/UIView.hpp"

namespace uikit {

CGPoint UIGestureRecognizer::location(const UIView* in) const {
    if (in == nullptr) {
        return locationInWindow_;
    }
    // A touch at (50, 80) in a view whose origin lies at (20, 30) in the window gives (30, 50).
    const CGPoint origin = in->convert({0, 0}, nullptr);
    return {locationInWindow_.x - origin.x, locationInWindow_.y - origin.y};
}

void UIGestureRecognizer::fire(State state, CGPoint locationInWindow) {
    // When disabled or without a living view, the state and location stay as they were.
    if (!enabled_ || view_.expired()) {
        return;
    }
    state_ = state;
    locationInWindow_ = locationInWindow;
    // The action may remove the view, and with it this recogniser.
    auto keepView = view_.lock();
    // Called through a copy, so the function outlives the recogniser if the action destroys it.
    Action action = action_;
    if (action) {
        action(*this);
    }
}

void UITapGestureRecognizer::sendTap() {
    if (auto v = view()) {
        const CGRect b = v->bounds();
        sendTap(v->convert({b.midX(), b.midY()}, nullptr));
    }
}

void UITapGestureRecognizer::sendTap(CGPoint locationInWindow) { fire(State::ended, locationInWindow); }

// Translations are kept in window coordinates: views here are never rotated
// or scaled for gestures, so every view's coordinates share their axes.
CGPoint UIPanGestureRecognizer::translation(const UIView*) const { return translation_; }

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView*) { translation_ = translation; }

void UIPanGestureRecognizer::sendBegan(CGPoint locationInWindow) {
    translation_ = {};
    location_ = locationInWindow;
    fire(State::began, location_);
}

void UIPanGestureRecognizer::sendMoved(CGPoint delta) {
    // Adds to whatever the action left: deltas of 5 and 3 read as 5 and 8, or as 5 and 3 if the
    // action resets to zero each time.
    translation_.x += delta.x;
    translation_.y += delta.y;
    location_.x += delta.x;
    location_.y += delta.y;
    fire(State::changed, location_);
}

void UIPanGestureRecognizer::sendEnded() { fire(State::ended, location_); }

void UIPanGestureRecognizer::sendPan(CGPoint delta) {
    CGPoint start{};
    if (auto v = view()) {
        const CGRect b = v->bounds();
        start = v->convert({b.midX(), b.midY()}, nullptr);
    }
    sendBegan(start);
    sendMoved(delta);
    sendEnded();
}

}  // namespace uikit
