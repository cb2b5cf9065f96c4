/*
 * Turns a sheet's detents into a height. Each detent carries a resolver, and resolvedHeight tries
 * the selected detent, then the list in order, then falls back to the maximum.
 */
#include "UIKit/UISheetPresentationController.hpp"

#include <algorithm>

namespace uikit {

UISheetPresentationController::Detent UISheetPresentationController::Detent::medium() {
    return {mediumIdentifier, [](const ResolutionContext& c) -> std::optional<CGFloat> { return c.maximumDetentValue / 2; }};
}

UISheetPresentationController::Detent UISheetPresentationController::Detent::large() {
    return {largeIdentifier, [](const ResolutionContext& c) -> std::optional<CGFloat> { return c.maximumDetentValue; }};
}

UISheetPresentationController::Detent UISheetPresentationController::Detent::custom(
    std::string identifier, std::function<std::optional<CGFloat>(const ResolutionContext&)> resolver) {
    return {std::move(identifier), std::move(resolver)};
}

// `maximum` must not be negative, because std::clamp needs its lower bound at or below the upper
// one.
CGFloat UISheetPresentationController::resolvedHeight(CGFloat maximum) const {
    const ResolutionContext context{maximum};
    const auto resolve = [&](const Detent& detent) -> std::optional<CGFloat> {
        if (!detent.resolver) {
            return std::nullopt;
        }
        auto height = detent.resolver(context);
        // A custom resolver can return any number: with a maximum of 800, 900 becomes 800 and -5
        // becomes 0. An empty result stays empty and means not available.
        if (height) {
            *height = std::clamp(*height, 0.0, maximum);
        }
        return height;
    };
    // An identifier that matches no detent, or only unavailable ones, drops through to the loop
    // below.
    if (selectedDetentIdentifier) {
        for (const auto& detent : detents) {
            if (detent.identifier == *selectedDetentIdentifier) {
                if (auto height = resolve(detent)) {
                    return *height;
                }
            }
        }
    }
    for (const auto& detent : detents) {
        if (auto height = resolve(detent)) {
            return *height;
        }
    }
    return maximum;
}

}  // namespace uikit
