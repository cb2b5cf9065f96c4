/*
 * Keeps the process-wide interface style in an atomic; current() wraps the value in a snapshot
 * that later changes do not alter.
 */
#include "UIKit/UITraitCollection.hpp"

#include <atomic>

namespace uikit {
namespace {

std::atomic<UIUserInterfaceStyle>& currentStyle() {
    static std::atomic<UIUserInterfaceStyle> style{UIUserInterfaceStyle::unspecified};
    return style;
}

}  // namespace

UITraitCollection UITraitCollection::current() { return UITraitCollection(currentStyle().load()); }

void UITraitCollection::setCurrentUserInterfaceStyle(UIUserInterfaceStyle style) { currentStyle().store(style); }

}  // namespace uikit
