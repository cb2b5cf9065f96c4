#pragma once

#include <chrono>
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
// the window again once the menu is closed. The dot must show green (a
// session) before the first click and after the last.
struct DebugTour {
    // Runs `work` on the main thread and returns when it has run.
    std::function<void(const std::function<void()>&)> onMain;
    // Lets the main thread run what has been queued for it so far (loads'
    // results, transitions, the session poll); called between tries.
    std::function<void()> settle;
    // Told each step before it is taken ("shot 02-debug-menu", "click Done"),
    // when set: where a stalled walk stopped.
    std::function<void(const std::string&)> onStep;
    // How long a step waits for what it needs on the screen: what a click
    // starts (a load on a worker, a screen's transition) lands at a time of
    // its own.
    std::chrono::milliseconds patience = std::chrono::seconds(10);

    // The PNGs written, in order. Throws std::runtime_error naming the step
    // and what it waited for when a screen does not show it within `patience`.
    std::vector<std::filesystem::path> run(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window,
                                           const std::filesystem::path& folder) const;
};

}  // namespace debughost
