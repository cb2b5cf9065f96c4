/*
 * Puts a draggable dot on a window and ties it to the session status. addSessionDebugView builds
 * the chain: a polling monitor feeds the view model, whose colour changes ask the dot to redraw,
 * and draw then reads both colours back from the model. Gestures and logger signals reach the dot
 * through closures that hold it weakly. A tap hands the model's session and the dot's hooks to a
 * new debug menu, presented as a sheet.
 */
#include "VeloraCloud/debug/CircleView.hpp"

#include <random>

#include "Runtime/MainQueue.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UIUserInterfaceIdiom.hpp"
#include "VeloraCloud/debug/SheetViewController.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

namespace {

using uikit::CGFloat;
using uikit::CGPoint;
using uikit::CGRect;

CGFloat randomDrift() {
    // Each thread seeds its own generator once, so calls need no lock; results run from -20 up to,
    // but not including, 20.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<CGFloat>(-20, 20)(generator);
}

// The menu's share of the tallest sheet, worked out once per process.
CGFloat sheetHeightFactor() {
    static const CGFloat factor = uikit::currentUserInterfaceIdiom() == uikit::UIUserInterfaceIdiom::pad ? 0.81 : 0.71;
    return factor;
}

}  // namespace

CircleView::CircleView(std::shared_ptr<CircleViewModel> model, DebugScreenHooks screenHooks)
    : UIView(initialFrame()), viewModel(std::move(model)), hooks(std::move(screenHooks)) {}

// The outer circle has to be filled first, as the inner one is painted over it. The inset is a
// quarter of the width: in a 50 by 50 rect it is 12.5, which leaves a centred inner circle 25
// across. A clear inner colour lets the outer one show through, so the dot looks solid.
void CircleView::draw(CGRect rect, uikit::CGContext& context) {
    context.setFillColor(viewModel->generalColor.get());
    context.fillEllipse(rect);
    const CGFloat inset = rect.size.width / 4;
    context.setFillColor(viewModel->isAnonymousColor.get());
    context.fillEllipse(
        CGRect(rect.origin.x + inset, rect.origin.y + inset, rect.size.width - 2 * inset, rect.size.height - 2 * inset));
}

void CircleView::handlePan(uikit::UIGestureRecognizer& recognizer) {
    auto parent = superview();
    auto* pan = dynamic_cast<uikit::UIPanGestureRecognizer*>(&recognizer);
    if (!parent || !pan) {
        return;
    }
    // Measured in the superview's coordinates, the same space center() is in, so the two can be
    // added.
    const CGPoint translation = pan->translation(parent.get());
    setCenter({center().x + translation.x, center().y + translation.y});
    // Zeroed so that the next callback reports only the movement since this one. For a finger 5
    // and then 8 points from its start, the dot moves 5 and then 3; without the reset it would
    // move 5 and then 8, ending at 13.
    pan->setTranslation({0, 0}, parent.get());
}

void CircleView::showBadge() {
    auto parent = superview();
    if (!parent) {
        return;
    }
    auto badge = std::make_shared<uikit::UILabel>(CGRect(0, 0, 32, 18));
    badge->setText("DTO");
    badge->setFont(uikit::UIFont::systemFont(10, uikit::UIFont::Weight::bold));
    badge->setTextColor(uikit::UIColor::white());
    badge->setTextAlignment(uikit::NSTextAlignment::center);
    badge->setBackgroundColor(uikit::UIColor::red().withAlphaComponent(0.8));
    // Half the badge's height of 18, which makes its ends round; clipping to bounds cuts the
    // background to that shape.
    badge->layer().cornerRadius = 9;
    badge->setClipsToBounds(true);
    // Half the dot's height above its centre is its top edge: in the initial frame the centre is
    // (125, 125), so the badge starts at (125, 100).
    badge->setCenter({center().x, center().y - frame().size.height / 2});
    // Added beside the dot rather than inside it, so a drag during the flight does not carry the
    // badge along.
    parent->addSubview(badge);
    const CGPoint start = badge->center();
    const CGFloat drift = randomDrift();
    // With a drift of 5, a badge starting at (125, 100) ends at (130, 0), transparent and at half
    // size. The first closure captures locals by reference and so must run before this method
    // returns; the completion runs later and therefore shares ownership of the badge. It ignores
    // its flag, so an interrupted animation removes the badge too.
    UIView::animate(
        1.5, 0, uikit::UIViewAnimationCurve::easeOut,
        [&] {
            badge->setCenter({start.x + drift, start.y - 100});
            badge->setAlpha(0);
            badge->setTransform(uikit::CGAffineTransform::scale(0.5, 0.5));
        },
        [badge](bool) { badge->removeFromSuperview(); });
}

void CircleView::handleTap(uikit::UIGestureRecognizer&) {
    auto host = window();
    if (!host || !host->rootViewController()) {
        return;
    }
    auto top = host->topmostPresentedViewController();
    auto menu = SheetViewController::make(hooks);
    // Each tap gets fresh menu state, starting from the session of the last applied status, which
    // is empty after an error or when there is no session.
    auto state = std::make_shared<SheetViewModel>();
    state->session = viewModel->session;
    state->emailAddress = SheetViewModel::logMailRecipient();
    state->emailSubject = SheetViewModel::defaultEmailSubject;
    menu->viewModel = state;
    auto navigation = uikit::UINavigationController::withRoot(menu);
    // The sheet setup is optional: without a sheet controller the menu is still presented, just
    // without these settings.
    if (auto* sheet = navigation->sheetPresentationController()) {
        using Detent = uikit::UISheetPresentationController::Detent;
        sheet->detents = {Detent::custom(sheetDetentIdentifier,
                                         [](const uikit::UISheetPresentationController::ResolutionContext& context) {
                                             // For a maximum of 800 points this gives 648 on a pad
                                             // and 568 on other devices.
                                             return std::optional<CGFloat>(context.maximumDetentValue *
                                                                           sheetHeightFactor());
                                         }),
                          Detent::large()};
        // Must equal the custom detent's identifier above, so that the sheet opens at that height
        // and not at the large one.
        sheet->selectedDetentIdentifier = sheetDetentIdentifier;
        sheet->prefersGrabberVisible = true;
        sheet->prefersScrollingExpandsWhenScrolledToEdge = false;
        sheet->preferredCornerRadius = 34;
    }
    top->present(navigation, true);
}

void addSessionDebugView(const std::shared_ptr<uikit::UIWindow>& window,
                         DebugScreenHooks::ScreenFactory getDemoViewController,
                         DebugScreenHooks::ScreenFactory getOnboardingViewController,
                         DebugScreenHooks::ScreenFactory getOrganizationAccessRequestViewController,
                         DebugScreenHooks::ScreenFactory getOrganizationBaseModalViewController,
                         DebugScreenHooks::ScreenFactory getTestVelInfoViewController,
                         std::function<void()> onShowMarkdownWidget) {
    // Searched before anything is created, so a repeated call starts no second monitor.
    for (const auto& subview : window->subviews()) {
        if (std::dynamic_pointer_cast<CircleView>(subview)) {
            window->bringSubviewToFront(subview);
            return;
        }
    }
    auto monitor = SessionMonitor::make();
    monitor->startPolling();
    auto model = CircleViewModel::make(std::move(monitor));
    // The hooks are filled by position and the first five share one type, so a swapped pair would
    // still compile.
    auto dot = std::make_shared<CircleView>(
        model, DebugScreenHooks{std::move(getDemoViewController), std::move(getOnboardingViewController),
                                std::move(getOrganizationAccessRequestViewController),
                                std::move(getOrganizationBaseModalViewController),
                                std::move(getTestVelInfoViewController), std::move(onShowMarkdownWidget)});
    dot->setBackgroundColor(uikit::UIColor::clear());

    // The dot owns its recognizers and subscriptions, so a strong capture in their closures would
    // form a cycle and keep it alive for good.
    std::weak_ptr<CircleView> weak = dot;
    dot->addGestureRecognizer(std::make_shared<uikit::UIPanGestureRecognizer>([weak](uikit::UIGestureRecognizer& r) {
        if (auto strong = weak.lock()) {
            strong->handlePan(r);
        }
    }));
    dot->addGestureRecognizer(std::make_shared<uikit::UITapGestureRecognizer>([weak](uikit::UIGestureRecognizer& r) {
        if (auto strong = weak.lock()) {
            strong->handleTap(r);
        }
    }));

    auto redraw = [weak](const uikit::UIColor&) {
        if (auto strong = weak.lock()) {
            strong->setNeedsDisplay();
        }
    };
    // Delivery moves to the main queue because the sinks touch the view.
    auto& main = runtime::MainQueue::shared();
    dot->cancellables.push_back(model->generalColor.publisher().receive(main).sink(redraw));
    dot->cancellables.push_back(model->isAnonymousColor.publisher().receive(main).sink(redraw));
    // The logger is looked up once, when the dot is made, as its badges say
    // what that logger saw.
    if (auto logger = InjectedValues::dtoDataSourceLogger().get()) {
        dot->cancellables.push_back(logger->didLog().receive(main).sink([weak](const combine::Void&) {
            if (auto strong = weak.lock()) {
                strong->showBadge();
            }
        }));
    }
    dot->setUserInteractionEnabled(true);
    window->addSubview(dot);
}

}  // namespace vc
