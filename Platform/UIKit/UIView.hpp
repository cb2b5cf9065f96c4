#pragma once

#include "Runtime/Clock.hpp"
#include "UIKit/CGContext.hpp"
#include "UIKit/Geometry.hpp"
#include "UIKit/UIColor.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace uikit {

class UIGestureRecognizer;
class UIWindow;

// What a view's layer carries beyond the view: rounded corners, clipping, a border.
struct CALayer {
    CGFloat cornerRadius = 0;
    bool masksToBounds = false;
    CGFloat borderWidth = 0;
    UIColor borderColor = UIColor::black();
};

enum class UIViewAnimationCurve { easeInOut, easeIn, easeOut, linear };

// A rectangle of the screen with its subviews, kept as shared objects: a view
// owns its subviews and gesture recognisers, and knows its superview weakly.
// Everything here is main-thread only, as in UIKit.
//
// A view draws itself through draw(), which records into a CGContext; the
// recording is kept until setNeedsDisplay() asks for a new one. Animatable
// properties (frame and centre, alpha, transform) change at once in the
// model; inside UIView::animate the change is also recorded as an animation,
// and presentation*() give the value on screen at a moment of the main run
// loop's clock.
class UIView : public std::enable_shared_from_this<UIView> {
public:
    UIView() = default;
    explicit UIView(CGRect frame) : frame_(frame) {}
    virtual ~UIView();

    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Geometry, in the superview's coordinates; bounds are the view's own
    // (origin 0). The transform applies about the centre and leaves the frame alone.
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    CGRect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }
    CGPoint center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(CGPoint center);
    void setSize(CGSize size);
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform transform);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }
    std::optional<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<UIColor> color) { tintColor_ = std::move(color); }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return layer_.masksToBounds; }
    void setClipsToBounds(bool clips) { layer_.masksToBounds = clips; }
    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Hierarchy. Adding a view that has a superview moves it.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    // The window at the root of this view's hierarchy, if any.
    std::shared_ptr<UIWindow> window() const;
    bool isDescendant(const UIView& ancestor) const;
    // Where `point` of this view lies in `other`'s coordinates (nullptr: the
    // root of the hierarchy).
    CGPoint convert(CGPoint point, const UIView* other) const;

    // Layout: a pinned view keeps its superview's bounds minus the insets
    // (the edge constraints of UIKit, reduced to the one layout the screens
    // use). layoutIfNeeded applies it through the hierarchy.
    void pinEdgesToSuperview(UIEdgeInsets insets = {});
    bool isPinnedToSuperview() const { return pinned_.has_value(); }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; plain views keep their own.
    virtual CGSize sizeThatFits(CGSize size) const;

    // Drawing. draw() records into `context`; plain views draw nothing.
    virtual void draw(CGRect rect, CGContext& context);
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    // The recorded drawing, redrawn first when display was asked for.
    const std::vector<DrawCommand>& displayList();
    // How often draw() has run: a test's view of redisplays.
    int displayCount() const { return displayCount_; }

    // Gestures. The view keeps its recognisers.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // The deepest visible, interactive view under `point` (this view's
    // coordinates), topmost subview first; nullptr when none.
    std::shared_ptr<UIView> hitTest(CGPoint point);

    // Animation. `animations` runs at once; every animatable change it makes
    // on any view eases from the old to the new value over `duration`, after
    // `delay`, on the main run loop's clock. `completion` runs on the main
    // queue when the animation ends (finished true), or right away with
    // finished true when nothing was animated.
    static void animate(double duration, double delay, UIViewAnimationCurve curve, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {}) {
        animate(duration, 0, UIViewAnimationCurve::easeInOut, animations, std::move(completion));
    }

    // The values on screen at `now` (default: the run loop's clock now).
    CGPoint presentationCenter(std::optional<runtime::Clock::SteadyTime> now = {}) const;
    CGFloat presentationAlpha(std::optional<runtime::Clock::SteadyTime> now = {}) const;
    CGAffineTransform presentationTransform(std::optional<runtime::Clock::SteadyTime> now = {}) const;
    bool hasAnimations() const { return !animations_.empty(); }

    struct Animation;

protected:
    // Called when the view joins or leaves a superview.
    virtual void didMoveToSuperview() {}

private:
    friend class UIWindow;

    void noteAnimatable();
    std::optional<double> progress(const Animation& animation, runtime::Clock::SteadyTime now) const;

    CGRect frame_;
    CGFloat alpha_ = 1;
    CGAffineTransform transform_;
    bool hidden_ = false;
    std::optional<UIColor> backgroundColor_;
    std::optional<UIColor> tintColor_;
    bool userInteractionEnabled_ = true;
    CALayer layer_;
    int tag_ = 0;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::optional<UIEdgeInsets> pinned_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    bool needsDisplay_ = true;
    int displayCount_ = 0;
    std::vector<DrawCommand> displayList_;
    std::vector<std::shared_ptr<Animation>> animations_;
};

}  // namespace uikit
