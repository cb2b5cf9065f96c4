/*
 * Implements the view tree with its geometry, layout, cached drawing, hit testing and animation.
 * Setters change the model at once; while an animations block runs, noteAnimatable first saves the
 * view's old values in an Animation, and animate fills in the new values and the timing once the
 * block returns. The presentation methods blend the two for a given moment, and a run loop task
 * later removes the finished Animation. currentRecording is the shared link between the setters
 * and the running block.
 */
#include "UIKit/UIView.hpp"

#include "UIKit/RunLoop.hpp"
#include "UIKit/UIGestureRecognizer.hpp"
#include "UIKit/UIWindow.hpp"

#include <algorithm>
#include <cmath>

namespace uikit {

// Centre, alpha and transform are recorded together, whichever of them changed. Size is not
// recorded, so a resize takes effect at once while the centre eases.
struct UIView::Animation {
    struct Values {
        CGPoint center;
        CGFloat alpha = 1;
        CGAffineTransform transform;
    };
    Values from;
    Values to;
    runtime::Clock::SteadyTime start;
    runtime::Clock::Duration duration{};
    UIViewAnimationCurve curve = UIViewAnimationCurve::easeInOut;
};

namespace {

struct Recording {
    // The raw pointer belongs to the view's animations_, so it may be followed only after the weak
    // pointer has been locked.
    std::vector<std::pair<std::weak_ptr<UIView>, UIView::Animation*>> touched;
};

// Set while an animations block runs; main thread only, like every view.
Recording* currentRecording = nullptr;

// Expects t between 0 and 1, and each curve maps 0 to 0 and 1 to 1. At t = 0.25, easeIn gives
// 0.0625, easeOut 0.4375 and easeInOut 0.125.
double eased(UIViewAnimationCurve curve, double t) {
    switch (curve) {
        case UIViewAnimationCurve::linear:
            return t;
        case UIViewAnimationCurve::easeIn:
            return t * t;
        case UIViewAnimationCurve::easeOut:
            return 1 - (1 - t) * (1 - t);
        case UIViewAnimationCurve::easeInOut:
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

UIView::~UIView() = default;

// Setters must call this before they write, because it captures the current values as the start of
// the animation.
void UIView::noteAnimatable() {
    if (currentRecording == nullptr) {
        return;
    }
    auto self = weak_from_this();
    // A view not owned by a shared_ptr, such as one still in its constructor, changes without
    // animation.
    if (self.expired()) {
        return;
    }
    for (const auto& [view, animation] : currentRecording->touched) {
        // True when both pointers share an owner, meaning this view is already recorded. Its first
        // values stay the start: if a block sets alpha from 1 to 0.5 and then 0, the animation
        // runs from 1 to 0.
        if (!view.owner_before(self) && !self.owner_before(view)) {
            return;
        }
    }
    auto animation = std::make_shared<Animation>();
    animation->from = {center(), alpha_, transform_};
    animations_.push_back(animation);
    currentRecording->touched.emplace_back(self, animation.get());
}

void UIView::setFrame(CGRect frame) {
    noteAnimatable();
    frame_ = frame;
}

void UIView::setCenter(CGPoint center) {
    noteAnimatable();
    frame_.origin = {center.x - frame_.size.width / 2, center.y - frame_.size.height / 2};
}

void UIView::setSize(CGSize size) {
    noteAnimatable();
    // Read before the size changes, so the view resizes about its centre: a 100 by 100 frame at
    // the origin set to 50 by 50 moves to (25, 25).
    const CGPoint c = center();
    frame_.size = size;
    frame_.origin = {c.x - size.width / 2, c.y - size.height / 2};
}

void UIView::setAlpha(CGFloat alpha) {
    noteAnimatable();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
}

void UIView::setTransform(CGAffineTransform transform) {
    noteAnimatable();
    transform_ = transform;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, subviews_.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    if (!view || view.get() == this) {
        return;
    }
    auto keep = view;
    if (auto old = view->superview()) {
        auto& siblings = old->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    // Clamped after the removal, since a move within the same parent shortens the list: with three
    // subviews, index 3 becomes 2.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = weak_from_this();
    view->didMoveToSuperview();
}

void UIView::removeFromSuperview() {
    auto parent = superview();
    if (!parent) {
        return;
    }
    // The parent's list may hold the last reference; this one keeps the view alive through the
    // hook below.
    auto keep = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    didMoveToSuperview();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // `view` may be an element of subviews_ itself, which the erase ends.
    std::shared_ptr<UIView> moved = view;
    auto found = std::find(subviews_.begin(), subviews_.end(), moved);
    if (found == subviews_.end()) {
        return;
    }
    subviews_.erase(found);
    subviews_.push_back(std::move(moved));
}

std::shared_ptr<UIWindow> UIView::window() const {
    std::shared_ptr<const UIView> view = shared_from_this();
    while (auto parent = view->superview()) {
        view = parent;
    }
    // A detached hierarchy ends at a view that is not a window, and the cast then yields null.
    return std::dynamic_pointer_cast<UIWindow>(std::const_pointer_cast<UIView>(view));
}

// A view counts as its own descendant.
bool UIView::isDescendant(const UIView& ancestor) const {
    for (const UIView* view = this; view != nullptr;) {
        if (view == &ancestor) {
            return true;
        }
        auto parent = view->superview_.lock();
        view = parent.get();
    }
    return false;
}

CGPoint UIView::convert(CGPoint point, const UIView* other) const {
    // To the root's coordinates, then down into `other`'s.
    CGPoint root = point;
    // Adds up origins but leaves out the root's own. For a view at (10, 20) in a parent at (5, 5)
    // under the root, point (1, 1) becomes (16, 26). Transforms play no part.
    for (const UIView* view = this; view != nullptr;) {
        auto parent = view->superview_.lock();
        if (!parent) {
            break;
        }
        root.x += view->frame_.origin.x;
        root.y += view->frame_.origin.y;
        view = parent.get();
    }
    if (other == nullptr) {
        return root;
    }
    // Subtracting the two root positions is meaningful only when both views share a root.
    const CGPoint otherOrigin = other->convert({0, 0}, nullptr);
    return {root.x - otherOrigin.x, root.y - otherOrigin.y};
}

// Writes frame_ directly, so pinning is not recorded as an animation. Without a superview the
// insets are just stored, and the parent's layoutIfNeeded applies them later. Insets larger than
// the bounds give a size of zero, not a negative one.
void UIView::pinEdgesToSuperview(UIEdgeInsets insets) {
    pinned_ = insets;
    if (auto parent = superview()) {
        const CGRect b = parent->bounds();
        frame_ = {insets.left, insets.top, std::max(0.0, b.width() - insets.left - insets.right),
                  std::max(0.0, b.height() - insets.top - insets.bottom)};
    }
}

void UIView::layoutIfNeeded() {
    // Pinned frames are settled first, so layoutSubviews sees them and may still adjust them
    // before the subviews lay out their own content.
    for (const auto& sub : subviews_) {
        if (sub->pinned_) {
            sub->pinEdgesToSuperview(*sub->pinned_);
        }
    }
    layoutSubviews();
    // Iterates over a copy, as a subview's layout may add or remove siblings.
    for (const auto& sub : std::vector(subviews_)) {
        sub->layoutIfNeeded();
    }
}

CGSize UIView::sizeThatFits(CGSize) const { return frame_.size; }

void UIView::draw(CGRect, CGContext&) {}

const std::vector<DrawCommand>& UIView::displayList() {
    if (needsDisplay_) {
        // Cleared before draw(), so a setNeedsDisplay() made while drawing still causes a redraw
        // on the next call.
        needsDisplay_ = false;
        CGContext context;
        draw(bounds(), context);
        ++displayCount_;
        displayList_ = context.takeCommands();
    }
    return displayList_;
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) {
        return;
    }
    recognizer->view_ = weak_from_this();
    recognizers_.push_back(recognizer);
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point) {
    // This rejects the whole subtree, so subviews of a hidden, disabled or nearly transparent view
    // cannot be hit either.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) {
        return nullptr;
    }
    const bool inside = bounds().contains(point);
    // A subview may stick out of a view that does not clip and still be hit there, so only a
    // clipping view stops here.
    if (!inside && layer_.masksToBounds) {
        return nullptr;
    }
    // Later subviews lie on top, hence the reverse order.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        const CGPoint local{point.x - sub->frame_.origin.x, point.y - sub->frame_.origin.y};
        if (auto hit = sub->hitTest(local)) {
            return hit;
        }
    }
    return inside ? shared_from_this() : nullptr;
}

void UIView::animate(double duration, double delay, UIViewAnimationCurve curve, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    Recording recording;
    // Saved so that after a nested animate call, further changes are recorded for the outer block
    // again.
    Recording* outer = currentRecording;
    currentRecording = &recording;
    animations();
    currentRecording = outer;

    const auto toDuration = [](double seconds) {
        return std::chrono::duration_cast<runtime::Clock::Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    };
    const auto start = RunLoop::main().now() + toDuration(delay);
    std::vector<std::pair<std::weak_ptr<UIView>, Animation*>> animated;
    for (const auto& [weak, animation] : recording.touched) {
        if (auto view = weak.lock()) {
            // Read after the block has returned, so several changes to one view end at the last
            // value set.
            animation->to = {view->center(), view->alpha_, view->transform_};
            animation->start = start;
            animation->duration = toDuration(duration);
            animation->curve = curve;
            animated.emplace_back(weak, animation);
        }
    }
    // With nothing to ease, the recorded entries are dropped at once and completion is queued
    // without waiting for the delay.
    if (animated.empty() || duration <= 0) {
        for (const auto& [weak, animation] : animated) {
            if (auto view = weak.lock()) {
                std::erase_if(view->animations_, [a = animation](const auto& own) { return own.get() == a; });
            }
        }
        if (completion) {
            RunLoop::main().perform([completion = std::move(completion)] { completion(true); });
        }
        return;
    }
    // The task holds views weakly, so one may be released mid-animation and completion still runs.
    // Entries are matched by pointer, which leaves other animations on the same view in place.
    RunLoop::main().perform(
        [animated, completion = std::move(completion)] {
            for (const auto& [weak, animation] : animated) {
                if (auto view = weak.lock()) {
                    std::erase_if(view->animations_, [a = animation](const auto& own) { return own.get() == a; });
                }
            }
            if (completion) {
                completion(true);
            }
        },
        toDuration(delay + duration));
}

// Empty once the animation has ended, so callers use the model value. During the delay it is 0,
// which holds the view at its old values although the model already has the new ones. With a delay
// of 1 s and a duration of 2 s, 1.5 s after the call gives t = 0.25, or 0.125 under easeInOut.
std::optional<double> UIView::progress(const Animation& animation, runtime::Clock::SteadyTime now) const {
    if (now >= animation.start + animation.duration) {
        return std::nullopt;
    }
    if (now <= animation.start || animation.duration.count() <= 0) {
        return 0.0;
    }
    const double t = std::chrono::duration<double>(now - animation.start) / std::chrono::duration<double>(animation.duration);
    return eased(animation.curve, t);
}

CGPoint UIView::presentationCenter(std::optional<runtime::Clock::SteadyTime> now) const {
    const auto at = now.value_or(RunLoop::main().now());
    CGPoint value = center();
    // Each unfinished animation overwrites the value, so the last one recorded wins when several
    // overlap.
    for (const auto& animation : animations_) {
        if (auto p = progress(*animation, at)) {
            value = {mix(animation->from.center.x, animation->to.center.x, *p),
                     mix(animation->from.center.y, animation->to.center.y, *p)};
        }
    }
    return value;
}

CGFloat UIView::presentationAlpha(std::optional<runtime::Clock::SteadyTime> now) const {
    const auto at = now.value_or(RunLoop::main().now());
    CGFloat value = alpha_;
    for (const auto& animation : animations_) {
        if (auto p = progress(*animation, at)) {
            // Going from 1 to 0 at progress 0.25, this reads 0.75, while alpha_ is already 0.
            value = mix(animation->from.alpha, animation->to.alpha, *p);
        }
    }
    return value;
}

CGAffineTransform UIView::presentationTransform(std::optional<runtime::Clock::SteadyTime> now) const {
    const auto at = now.value_or(RunLoop::main().now());
    CGAffineTransform value = transform_;
    for (const auto& animation : animations_) {
        if (auto p = progress(*animation, at)) {
            const auto& f = animation->from.transform;
            const auto& t = animation->to.transform;
            // Blends the matrix entry by entry, not by angle: a scale from 1 to 2 at progress 0.5
            // gives 1.5.
            value = {mix(f.a, t.a, *p), mix(f.b, t.b, *p), mix(f.c, t.c, *p),
                     mix(f.d, t.d, *p), mix(f.tx, t.tx, *p), mix(f.ty, t.ty, *p)};
        }
    }
    return value;
}

}  // namespace uikit
