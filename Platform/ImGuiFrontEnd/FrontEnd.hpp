#pragma once

#include "UIKit/Geometry.hpp"
#include "UIKit/UIWindow.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace imguifrontend {

struct FrontEndOptions {
    int width = 390;   // points
    int height = 844;  // points
    float scale = 1;   // pixels per point
    std::string title = "VeloraCloud";
    // A hidden window whose frames go to an off-screen buffer (for PNGs and
    // tests); input then comes only from the send* calls.
    bool offscreen = false;
};

// Draws a UIKit window tree with Dear ImGui over GLFW and OpenGL 3.3: the
// root controller (navigation bars with back buttons, tables, hosted SwiftUI
// screens), the window's own subviews above it (drawing lists, labels, badges
// as they animate), then each presented controller (sheets as panels with
// their detent and grabber, full-screen screens, alerts, the mail composer)
// and SwiftUI alerts. Clicks, drags, the wheel and Escape become the actions a
// test fires: taps and pans of gesture recognisers, row selection, switch
// flips, bar buttons, alert actions, SwiftUI buttons, links, pickers and
// toggles, back. Actions run after the frame that saw the click, so what they
// change is drawn from the next frame on.
//
// Installs its font measure into uikit::setTextMeasure for its lifetime, so
// labels size themselves as drawn. Main thread only; one front end at a time.
class FrontEnd {
public:
    // Throws std::runtime_error when no OpenGL 3.3 context can be made (no
    // display, say).
    explicit FrontEnd(FrontEndOptions options = {});
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // One frame: takes input, lays out and draws `window`, then runs the
    // actions the input asked for.
    void renderFrame(uikit::UIWindow& window);
    // Where the last frame drew the clickable element labelled `label` (a
    // row's or button's text, a bar item's, an alert action's title,
    // "switch <row>" for a row's switch, "view <tag>" for a view with
    // gestures): the centre of its visible part, topmost first.
    std::optional<uikit::CGPoint> locate(const std::string& label) const;
    // The same for the first label that starts with `prefix` (a row whose
    // label also holds a time, say).
    std::optional<uikit::CGPoint> locateStartingWith(const std::string& prefix) const;
    // Where the last frame stroked SwiftUI views' borders, in window points
    // and drawing order: the layout's geometry, for checks a PNG cannot make.
    std::vector<uikit::CGRect> drawnBorders() const;
    // Writes the last frame as a PNG; false when the file cannot be written.
    bool writePNG(const std::string& path) const;
    // The red, green and blue the last frame shows at `point` (window points),
    // as a person looking at the screen would see it; none outside the frame
    // or before the first one.
    std::optional<std::array<std::uint8_t, 3>> colorAt(uikit::CGPoint point) const;
    bool shouldClose() const;

    // Input, in window points, delivered to the next frames as GLFW's would be.
    void sendMouseMove(uikit::CGPoint point);
    void sendMouseButton(bool down);
    void sendScroll(float lines);
    void sendEscape();
    // A whole click (move, press, release), each step its own frame.
    void click(uikit::UIWindow& window, uikit::CGPoint point);
    // Press at `from`, move in `steps` frames to `to`, release.
    void drag(uikit::UIWindow& window, uikit::CGPoint from, uikit::CGPoint to, int steps = 8);

    struct Impl;

private:
    std::optional<uikit::CGPoint> locate(const std::function<bool(const std::string&)>& matches) const;

    std::unique_ptr<Impl> impl_;
};

// Opens a desktop window on `window` and draws it until the user closes it.
// Every frame runs on the main queue (runtime::MainQueue), between the
// screens' own main-queue work, so call this from another thread (a host's
// main()); it returns when the window has closed. Throws std::logic_error on
// the main queue and std::runtime_error without a display.
void runWindowLoop(std::shared_ptr<uikit::UIWindow> window, FrontEndOptions options = {});

// Draws `window` off-screen and writes the frame to `path` (a PNG). Main
// thread. Returns false when the file cannot be written.
bool renderWindowToPNG(uikit::UIWindow& window, const std::string& path, FrontEndOptions options = {});

}  // namespace imguifrontend
