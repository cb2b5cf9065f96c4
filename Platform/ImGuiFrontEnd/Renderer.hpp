#pragma once

// What one frame's drawing shares: the painter, the actions that input asked
// for (run once the frame is drawn, so no screen changes under the drawing),
// and ImGui hit areas for the interactive parts.

#include <imgui.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "ImGuiFrontEnd/Painter.hpp"
#include "SwiftUI/UIHostingController.hpp"
#include "UIKit/UIGestureRecognizer.hpp"
#include "UIKit/UIViewController.hpp"
#include "UIKit/UIWindow.hpp"

namespace imguifrontend::detail {

struct PanState {
    std::weak_ptr<uikit::UIView> view;
    bool dragging = false;
    ImVec2 pressedAt{};
};

struct HitRegion {
    std::string label;
    Rect rect;  // on screen, clipped to what is visible
};

// What the SwiftUI layout keeps from frame to frame (defined with the layout).
struct LayoutMemory;
std::shared_ptr<LayoutMemory> makeLayoutMemory();
// Called once a frame is drawn: forgets what no view of that frame used.
void endFrame(LayoutMemory& memory);

struct FrameContext {
    const Fonts& fonts;
    std::vector<std::function<void()>>& actions;
    PanState& pan;
    std::vector<HitRegion>& regions;
    // Where views' borders were stroked, on screen, in drawing order.
    std::vector<Rect>& borders;
    LayoutMemory& memory;
    float width = 0;
    float height = 0;

    Painter painter() const { return Painter(fonts, ImGui::GetWindowDrawList()); }
    void later(std::function<void()> action) const { actions.push_back(std::move(action)); }
    // An invisible button over `r`, named `label` for locate(): true on the
    // frame a click on it ends; `pressed` tells whether it is held down now.
    bool button(const void* id, int index, const Rect& r, const std::string& label, bool* pressed = nullptr) const;
};

// The controller's content in `r` of the current ImGui window.
void drawController(FrameContext& frame, const std::shared_ptr<uikit::UIViewController>& controller, const Rect& r);
// A view and its subviews; `origin` is where the superview's (0, 0) is on screen.
void drawView(FrameContext& frame, const std::shared_ptr<uikit::UIView>& view, ImVec2 origin, float alpha);
// A presented controller over the whole window: a sheet, full screen, or an alert.
void drawPresented(FrameContext& frame, const std::shared_ptr<uikit::UIViewController>& controller);
// A SwiftUI screen in `r`, with `host` for its links.
void drawSwiftUI(FrameContext& frame, const swiftui::View& tree, uikit::UIViewController& host, const Rect& r);
// A SwiftUI alert over the whole window.
void drawSwiftUIAlert(FrameContext& frame, const swiftui::modifier::Alert& alert, const swiftui::View& keep);

uikit::UIColor tint();

}  // namespace imguifrontend::detail
