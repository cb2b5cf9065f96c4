#pragma once

#include <string>

namespace uikit {

// An image of the user interface: a system symbol by name ("trash",
// "doc.on.doc"), and the configuration a symbol is drawn with.
struct UIImage {
    std::string systemName;

    static UIImage systemImage(std::string name) { return {std::move(name)}; }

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
