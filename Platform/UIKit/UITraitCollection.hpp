#pragma once

namespace uikit {

enum class UIUserInterfaceStyle {
    unspecified,
    light,
    dark,
};

// The traits the user interface is drawn with, as far as the framework reads
// them: the interface style. There is no window system here, so the current
// trait collection is one process-wide setting that a host (or a test) sets;
// it starts unspecified. Thread-safe.
class UITraitCollection {
public:
    static UITraitCollection current();
    static void setCurrentUserInterfaceStyle(UIUserInterfaceStyle style);

    UIUserInterfaceStyle userInterfaceStyle() const { return userInterfaceStyle_; }

private:
    explicit UITraitCollection(UIUserInterfaceStyle style) : userInterfaceStyle_(style) {}

    UIUserInterfaceStyle userInterfaceStyle_;
};

}  // namespace uikit
