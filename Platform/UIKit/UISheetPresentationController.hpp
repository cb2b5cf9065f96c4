#pragma once

#include "UIKit/Geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

// How a controller presented as a sheet sits on screen: the heights it may
// take (detents), the one selected, the grabber, the corner radius.
class UISheetPresentationController {
public:
    struct ResolutionContext {
        CGFloat maximumDetentValue = 0;  // the tallest the sheet may be
    };

    struct Detent {
        std::string identifier;
        // The height for a context; none: the detent is not available.
        std::function<std::optional<CGFloat>(const ResolutionContext&)> resolver;

        static Detent medium();
        static Detent large();
        static Detent custom(std::string identifier,
                             std::function<std::optional<CGFloat>(const ResolutionContext&)> resolver);
    };

    static constexpr const char* mediumIdentifier = "com.apple.UIKit.medium";
    static constexpr const char* largeIdentifier = "com.apple.UIKit.large";

    std::vector<Detent> detents{Detent::large()};
    // None: the first detent.
    std::optional<std::string> selectedDetentIdentifier;
    bool prefersGrabberVisible = false;
    bool prefersScrollingExpandsWhenScrolledToEdge = true;
    std::optional<CGFloat> preferredCornerRadius;

    // The selected detent's height for a sheet that may be `maximum` tall
    // (the first available detent when the selected one is not available).
    CGFloat resolvedHeight(CGFloat maximum) const;
};

}  // namespace uikit
