#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "UIKit/UIWindow.hpp"

namespace debughost {

// A walk through every debug screen the dot leads to, as a person would click
// it, writing a PNG of each screen into `folder`: the host's window, the
// debug menu with its state text, the environment switch, the database
// browser and a table of it, the widget debug logs and an entry's diff, and
// the window again once the menu is closed.
struct DebugTour {
    // Runs `work` on the main thread and returns when it has run.
    std::function<void(const std::function<void()>&)> onMain;
    // Lets the main thread run what the last click queued (loads, transitions).
    std::function<void()> settle;
    // Told each step before it is taken ("shot 02-debug-menu", "click Done"),
    // when set: where a stalled walk stopped.
    std::function<void(const std::string&)> onStep;

    // The PNGs written, in order. Throws std::runtime_error when a screen
    // does not show what the tour clicks next.
    std::vector<std::filesystem::path> run(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window,
                                           const std::filesystem::path& folder) const;
};

}  // namespace debughost
