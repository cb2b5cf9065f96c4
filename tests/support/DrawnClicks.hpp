#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ImGuiFrontEnd/FrontEnd.hpp"
#include "Runtime/MainQueue.hpp"
#include "UIKit/UIWindow.hpp"

namespace vctest {

// Draws `count` frames of the window: a screen that changed needs one frame
// to lay itself out and one to be drawn where a click can find it.
inline void drawFrames(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window, int count = 2) {
    for (int i = 0; i < count; ++i) {
        frontEnd.renderFrame(window);
    }
}

// What a person's click on the text `label` does: the window is drawn, the
// click lands where the label was drawn, and what it queued on the main
// queue runs. Fails when nothing is drawn as `label`.
inline ::testing::AssertionResult clickDrawn(imguifrontend::FrontEnd& frontEnd, uikit::UIWindow& window,
                                             const std::string& label) {
    drawFrames(frontEnd, window);
    const auto at = frontEnd.locate(label);
    if (!at) {
        return ::testing::AssertionFailure() << "nothing drawn as \"" << label << "\"";
    }
    frontEnd.click(window, *at);
    runtime::MainQueue::shared().drainForTesting();
    return ::testing::AssertionSuccess();
}

}  // namespace vctest
