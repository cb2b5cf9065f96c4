#pragma once

namespace uikit {

// An image of the user interface. Only what the framework's list items keep
// of it exists here: the configuration a system symbol is drawn with.
struct UIImage {
    struct SymbolConfiguration {
        enum class Weight { unspecified, ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
        enum class Scale { unspecified, small, medium, large };

        double pointSize = 0;  // 0: the text style's size
        Weight weight = Weight::unspecified;
        Scale scale = Scale::unspecified;

        friend bool operator==(const SymbolConfiguration&, const SymbolConfiguration&) = default;
    };
};

}  // namespace uikit
