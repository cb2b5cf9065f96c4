/*
 * Draws UIKit-style controllers and views with Dear ImGui, working from the live objects on each
 * call. drawPresented handles alerts and sheets and passes other controllers to drawController,
 * which picks a layout by controller type; drawView then walks the view tree, and helpers draw
 * tables, display lists and gestures. Touch areas go through FrameContextButton, which also
 * records their visible part in frame.regions. Resulting actions are closures given to
 * frame.later, not calls made while drawing, and frame.pan carries a drag from one frame to the
 * next. Positions are absolute screen coordinates, and ID, clip and child-window pushes must be
 * balanced on each path.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "ImGuiFrontEnd/Renderer.hpp"
#include "UIKit/MFMailComposeViewController.hpp"
#include "UIKit/UIAlertController.hpp"
#include "UIKit/UILabel.hpp"
#include "UIKit/UINavigationController.hpp"
#include "UIKit/UISwitch.hpp"
#include "UIKit/UITableView.hpp"

namespace imguifrontend::detail {
namespace {

using uikit::UIColor;
using uikit::UIFont;

// Serves as both the height of the bar and the height of the touch areas in it, so changing it
// also moves the content below the bar.
constexpr float kBarHeight = 44;
constexpr float kSheetTopGap = 44;
// Shared by the navigation bar and the strip above it in a sheet, so the two join without a seam.
const UIColor kBarColor = UIColor::rgba(0.976, 0.976, 0.976);

// Submits an invisible ImGui item over r and returns true on the frame it is clicked. The pair of
// id and index must be unique within the window, or two areas would share one press. The item
// stays ImGui's last item on return, and drawGestures relies on that to query its state, so submit
// nothing after it here.
bool FrameContextButton(const FrameContext& frame, const void* id, int index, const Rect& r, const std::string& label,
                        bool* pressed) {
    // ImGui asserts on an invisible button of zero size. This early return leaves *pressed
    // untouched, which is why callers set it to false first.
    if (r.w < 1 || r.h < 1) {
        return false;
    }
    ImGui::PushID(id);
    ImGui::PushID(index);
    ImGui::SetCursorScreenPos({r.x, r.y});
    const bool clicked = ImGui::InvisibleButton("##hit", {r.w, r.h});
    // The recorded region is cut to the current clip rectangle, so it covers just what can be
    // seen. A row from y 780 to 824 in a window clipped at 800 is recorded 20 high, and one
    // scrolled fully out of view is not recorded, though its button was still submitted.
    const ImVec2 clipMin = ImGui::GetWindowDrawList()->GetClipRectMin();
    const ImVec2 clipMax = ImGui::GetWindowDrawList()->GetClipRectMax();
    const float x0 = std::max(r.x, clipMin.x);
    const float y0 = std::max(r.y, clipMin.y);
    const float x1 = std::min(r.maxX(), clipMax.x);
    const float y1 = std::min(r.maxY(), clipMax.y);
    if (x1 > x0 && y1 > y0) {
        frame.regions.push_back({label, {x0, y0, x1 - x0, y1 - y0}});
    }
    // Active alone stays true when the pointer slides off during a press; requiring hover too lets
    // the pressed look fade until the pointer returns.
    if (pressed != nullptr) {
        *pressed = ImGui::IsItemActive() && ImGui::IsItemHovered();
    }
    ImGui::PopID();
    ImGui::PopID();
    return clicked;
}

// Items are named by their bar and place: a hosted SwiftUI screen makes its
// items afresh every frame.
void drawBarItems(FrameContext& frame, const void* bar, const std::vector<std::shared_ptr<uikit::UIBarButtonItem>>& items,
                  float& x, float y, bool leftToRight) {
    // Lays the items out from x and leaves x where the next one would begin; the caller uses that
    // to find the room left for the title. Left to right, x is an item's left edge; otherwise it
    // is the right edge. Starting from the right at 359, a 50 wide item sits at 309 and x becomes
    // 293 after the gap of 16.
    const Painter p = frame.painter();
    const UIFont font = UIFont::systemFont(17);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The right-hand group is walked backwards because it is placed from the edge inwards, so
        // the last item in the list ends up rightmost.
        const auto& item = leftToRight ? items[i] : items[items.size() - 1 - i];
        const UIColor itemColor = !item->isEnabled() ? UIColor::systemGray() : item->tintColor().value_or(tint());
        // An image counts as the whole item only when there is neither a title nor a system item;
        // otherwise the text is drawn and measured.
        const bool symbolOnly = item->image() && !item->title() && !item->systemItem();
        const std::string text = item->displayText();
        const float textWidth = symbolOnly ? 0 : p.measure(text, font, 0).x;
        // A title with an image gets 22 for the symbol and 4 for the gap, so a 40 wide title makes
        // an item 66 wide. An image next to a system item adds nothing.
        const float symbolWidth = item->image() && !symbolOnly && item->title() ? 22 : 0;
        float width = symbolOnly ? 28 : textWidth + symbolWidth + (symbolWidth > 0 ? 4 : 0);
        if (item->systemItem() == uikit::UIBarButtonItem::SystemItem::close) {
            width = 30;
        }
        const Rect r{leftToRight ? x : x - width, y, width, kBarHeight};
        bool pressed = false;
        // The bases 100 and 200 keep the left and right groups apart, and apart from the back
        // button's index 1, since all of them share the bar's pointer as id.
        if (frame.button(bar, (leftToRight ? 100 : 200) + static_cast<int>(i), r, text, &pressed)) {
            // Capturing the shared pointer keeps the item alive until the closure has run, even if
            // the bar's item list is rebuilt first.
            frame.later([item] { item->sendAction(); });
        }
        const ImU32 col = color(itemColor, pressed ? 0.4f : 1);
        if (item->systemItem() == uikit::UIBarButtonItem::SystemItem::close) {
            // The system close button: a grey disc with a cross.
            p.list()->AddCircleFilled({r.x + 15, r.y + 22}, 15, color(UIColor::rgba(0.47, 0.47, 0.5, 0.12)));
            p.symbol("xmark", {r.x + 8, r.y + 15, 14, 14}, color(UIColor::secondaryLabel(), pressed ? 0.4f : 1));
        } else if (symbolOnly) {
            p.symbol(item->image()->systemName, {r.x + 3, r.y + 11, 22, 22}, col);
        } else {
            const ImVec2 size = p.measure(text, font, 0);
            p.text({r.x, r.y + (kBarHeight - size.y) / 2}, text, font, col, 0);
            if (symbolWidth > 0) {
                p.symbol(item->image()->systemName, {r.x + textWidth + 4, r.y + 12, 20, 20}, col);
            }
        }
        x = leftToRight ? x + width + 16 : x - width - 16;
    }
}

// Draws the bar for the top controller of the stack, or nothing when the stack is empty. The order
// matters: the back button moves left, the item groups then move left and right further, and only
// then is the room for the title known.
void drawNavigationBar(FrameContext& frame, uikit::UINavigationController& navigation, const Rect& bar) {
    const Painter p = frame.painter();
    auto top = navigation.topViewController();
    if (!top) {
        return;
    }
    p.fill(bar, color(kBarColor));
    p.line({bar.x, bar.maxY() - 0.5f}, {bar.maxX(), bar.maxY() - 0.5f}, color(UIColor::separator()));

    float left = bar.x + 8;
    const auto& stack = navigation.viewControllers();
    // A back button needs a controller to go back to, so the root of the stack has none.
    if (stack.size() > 1 && !top->navigationItem().hidesBackButton) {
        const std::string previous = stack[stack.size() - 2]->navigationTitle();
        // The limit of 14 is counted in bytes, so a title with accented or non-Latin letters
        // reaches it with fewer characters.
        const std::string label = previous.empty() || previous.size() > 14 ? "Back" : previous;
        const UIFont font = UIFont::systemFont(17);
        const float width = 18 + p.measure(label, font, 0).x;
        const Rect r{left, bar.y, width, kBarHeight};
        bool pressed = false;
        if (frame.button(&navigation, 1, r, label, &pressed)) {
            // The closure holds the controller weakly, so it does nothing if the controller has
            // gone by then. weak_from_this gives the base type, hence the cast back before
            // popping.
            std::weak_ptr<uikit::UIViewController> weak = navigation.weak_from_this();
            frame.later([weak] {
                if (auto nav = std::dynamic_pointer_cast<uikit::UINavigationController>(weak.lock())) {
                    nav->popViewController(true);
                }
            });
        }
        const ImU32 col = color(tint(), pressed ? 0.4f : 1);
        p.chevron({r.x + 6, r.y + kBarHeight / 2}, 18, col, true);
        const ImVec2 size = p.measure(label, font, 0);
        p.text({r.x + 18, r.y + (kBarHeight - size.y) / 2}, label, font, col, 0);
        left += width + 12;
    } else {
        left += 8;
    }
    // left and right are passed by reference and come back past the last item placed on each side.
    drawBarItems(frame, &navigation, top->navigationItem().leftBarButtonItems, left, bar.y, true);
    float right = bar.maxX() - 16;
    drawBarItems(frame, &navigation, top->navigationItem().rightBarButtonItems, right, bar.y, false);

    const std::string title = top->navigationTitle();
    const UIFont font = UIFont::systemFont(17, UIFont::Weight::semibold);
    const ImVec2 size = p.measure(title, font, 0);
    // Centred on the bar when it fits there, else centred between the
    // buttons, else cut to the room between them.
    const float centre = bar.x + bar.w / 2;
    // Twice the smaller distance from the centre to either group is the widest title that can stay
    // centred. On a bar from 0 to 375 with left at 100 and right at 300 it is 175, while room is
    // 192: a title 180 wide is too wide for the first but fits the second, so it starts at 100 +
    // (192 - 180) / 2 = 106.
    const float centredRoom = std::max(0.0f, 2 * std::min(centre - left, right - centre));
    const float room = std::max(0.0f, right - left - 8);
    float x = centre - size.x / 2;
    if (size.x > centredRoom) {
        x = size.x <= room ? left + (room - size.x) / 2 : left;
    }
    p.textLine({x, bar.y + (kBarHeight - size.y) / 2}, title, font, color(UIColor::label()), room);
}

// Gives the text 11 of padding above and below, with 44 as the least height. Text 20 high gives 42
// and is raised to 44; text 41 high gives 63.
float rowHeight(const Painter& p, uikit::UITableViewCell& cell, float textWidth) {
    const auto& label = *cell.textLabel();
    // A wrap width of 0 is used throughout for text kept on one line.
    const float wrap = label.numberOfLines() == 1 ? 0 : textWidth;
    return std::max(44.0f, p.measure(label.text(), label.font(), wrap).y + 22);
}

// Draws the table inside an ImGui child window, which supplies scrolling and clipping. y runs down
// the content through the header view, section titles and rows, and its final value sets how far
// the child can scroll.
void drawTable(FrameContext& frame, const std::shared_ptr<uikit::UITableView>& table, const Rect& r, float alpha) {
    const bool inset = table->style() != uikit::UITableView::Style::plain;
    const UIColor background = table->backgroundColor().value_or(
        inset ? UIColor::systemGroupedBackground() : UIColor::systemBackground());
    frame.painter().fill(r, color(background, alpha));

    ImGui::SetCursorScreenPos({r.x, r.y});
    // The child's name is the same for each table, so the pointer is what keeps the scroll
    // positions of two tables apart.
    ImGui::PushID(table.get());
    ImGui::BeginChild("##table", {r.w, r.h}, false, ImGuiWindowFlags_NoBackground);
    // An ImGui child window has its own draw list, so the painter is taken again once the child
    // has begun.
    const Painter p = frame.painter();
    // The cursor position already includes the scroll offset, so everything placed relative to
    // start moves as the user scrolls.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float y = start.y;

    if (const auto& header = table->tableHeaderView()) {
        // The header is stretched to the table's width but keeps its own height, and is laid out
        // before drawing so that its subviews follow the new width.
        header->setFrame({0, 0, r.w, header->frame().height()});
        header->layoutIfNeeded();
        drawView(frame, header, {start.x, y}, alpha);
        y += static_cast<float>(header->frame().height());
    }

    const float margin = inset ? 16 : 0;
    const float cardX = start.x + margin;
    const float cardW = r.w - 2 * margin;
    for (int s = 0; s < table->numberOfSections(); ++s) {
        y += inset ? 18 : 0;
        if (auto title = table->headerTitle(s)) {
            std::string upper = *title;
            // The parameter is unsigned char because toupper is undefined for negative values,
            // which the bytes of non-ASCII text can have as plain char.
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            p.text({cardX + 16, y}, upper, UIFont::systemFont(13), color(UIColor::secondaryLabel(), alpha), 0);
            y += 24;
        }
        const int rows = table->numberOfRows(s);
        const float cardTop = y;
        std::vector<float> heights;
        // All heights are measured before any row is drawn: the card behind the rows has to be
        // painted first, and its height is their sum.
        for (int row = 0; row < rows; ++row) {
            heights.push_back(rowHeight(p, *table->cellForRow({s, row}), cardW - 64));
        }
        float total = 0;
        for (float h : heights) {
            total += h;
        }
        if (rows > 0) {
            p.fill({cardX, cardTop, cardW, total}, color(UIColor::secondarySystemGroupedBackground(), alpha),
                   inset ? 10 : 0);
        }
        for (int row = 0; row < rows; ++row) {
            const auto cell = table->cellForRow({s, row});
            const float h = heights[static_cast<std::size_t>(row)];
            const Rect rowRect{cardX, y, cardW, h};
            const auto toggle = std::dynamic_pointer_cast<uikit::UISwitch>(cell->accessoryView());
            // The switch is 51 by 31, set 16 in from the right edge and centred in the row.
            const Rect switchRect{rowRect.maxX() - 16 - 51, y + (h - 31) / 2, 51, 31};
            bool pressed = false;
            // The row's touch area stops 4 short of the switch so that the two never overlap. For
            // a row at x 16 and 343 wide, the switch starts at 292 and the row's area is 272 wide.
            const Rect hit{rowRect.x, rowRect.y, toggle ? switchRect.x - rowRect.x - 4 : rowRect.w, h};
            if (frame.button(cell.get(), row, hit, cell->textLabel()->text(), &pressed)) {
                // Only the section and row numbers and a weak table pointer are kept, so the
                // selection is dropped if the table has gone.
                std::weak_ptr<uikit::UITableView> weak = table;
                frame.later([weak, s, row] {
                    if (auto t = weak.lock()) {
                        t->sendSelectRow({s, row});
                    }
                });
            }
            // A row looks highlighted while pressed and while it is the table's selected row,
            // unless its selection style is none.
            const bool highlighted = (pressed || table->indexPathForSelectedRow() == uikit::IndexPath{s, row}) &&
                                     cell->selectionStyle() != uikit::UITableViewCell::SelectionStyle::none;
            if (highlighted) {
                const bool first = row == 0;
                const bool last = row == rows - 1;
                // The highlight must follow the card's rounded outline: the first row rounds its
                // top, the last its bottom, and a lone row both. A middle row gives 0, which ImGui
                // would read as all corners, so it is turned into the explicit no-corners flag
                // below.
                const ImDrawFlags corners = (first ? ImDrawFlags_RoundCornersTop : 0) |
                                            (last ? ImDrawFlags_RoundCornersBottom : 0);
                p.fill(rowRect, color(UIColor::systemGray().withAlphaComponent(0.25), alpha),
                       inset && (first || last) ? 10 : 0, corners == 0 ? ImDrawFlags_RoundCornersNone : corners);
            }
            const auto& label = *cell->textLabel();
            // Takes off 16 of padding on each side, then 59 for a switch (51 plus a gap of 8) and
            // 20 for a chevron or checkmark. A row 343 wide with a switch leaves 252 for text.
            const float textWidth = rowRect.w - 32 - (toggle ? 59 : 0) -
                                    (cell->accessoryType() != uikit::UITableViewCell::AccessoryType::none ? 20 : 0);
            const float wrap = label.numberOfLines() == 1 ? 0 : textWidth;
            const ImVec2 size = p.measure(label.text(), label.font(), wrap);
            if (wrap > 0) {
                p.text({rowRect.x + 16, y + (h - size.y) / 2}, label.text(), label.font(),
                       color(label.textColor(), alpha), wrap);
            } else {
                p.textLine({rowRect.x + 16, y + (h - size.y) / 2}, label.text(), label.font(),
                           color(label.textColor(), alpha), textWidth);
            }
            if (toggle) {
                bool switchPressed = false;
                if (frame.button(toggle.get(), 0, switchRect, "switch " + cell->textLabel()->text(), &switchPressed)) {
                    frame.later([toggle] { toggle->sendToggle(); });
                }
                p.switchControl(switchRect, toggle->isOn(), toggle->isUserInteractionEnabled());
            } else if (cell->accessoryType() == uikit::UITableViewCell::AccessoryType::disclosureIndicator) {
                p.chevron({rowRect.maxX() - 20, y + h / 2}, 12, color(UIColor::systemGray().withAlphaComponent(0.7), alpha));
            } else if (cell->accessoryType() == uikit::UITableViewCell::AccessoryType::checkmark) {
                p.checkmark({rowRect.maxX() - 24, y + h / 2}, 14, color(tint(), alpha));
            }
            // Separators go between rows only; the last row ends at the card's edge.
            if (row + 1 < rows) {
                p.line({rowRect.x + 16, y + h - 0.5f}, {rowRect.maxX(), y + h - 0.5f}, color(UIColor::separator(), alpha));
            }
            y += h;
        }
    }
    y += 24;
    ImGui::SetCursorScreenPos({start.x, y});
    // Moving the cursor does not by itself reserve space, so a tiny item at the end of the content
    // makes ImGui count the full height as scrollable.
    ImGui::Dummy({1, 1});
    ImGui::EndChild();
    ImGui::PopID();
}

// Replays the view's recorded drawing commands, scaled about the view's centre. topLeft must be
// the corner of the unscaled bounds, since the centre is worked out from it and the bounds' size.
void drawCommands(const Painter& p, uikit::UIView& view, ImVec2 topLeft, float scaleX, float scaleY, float alpha) {
    const uikit::CGRect b = view.bounds();
    const ImVec2 center{topLeft.x + static_cast<float>(b.width()) / 2, topLeft.y + static_cast<float>(b.height()) / 2};
    // With bounds of 100 by 40 centred on (200, 100) and a scale of 2, a command rectangle at (0,
    // 0) sized 20 by 10 lands at (100, 60) sized 40 by 20.
    const auto map = [&](const uikit::CGRect& r) {
        const float x0 = center.x + (static_cast<float>(r.minX() - b.width() / 2)) * scaleX;
        const float y0 = center.y + (static_cast<float>(r.minY() - b.height() / 2)) * scaleY;
        return Rect{x0, y0, static_cast<float>(r.width()) * scaleX, static_cast<float>(r.height()) * scaleY};
    };
    for (const auto& command : view.displayList()) {
        const Rect r = map(command.rect);
        const ImU32 col = color(command.color, alpha);
        const ImVec2 c{r.x + r.w / 2, r.y + r.h / 2};
        switch (command.kind) {
            case uikit::DrawCommand::Kind::fillRect:
                p.fill(r, col);
                break;
            case uikit::DrawCommand::Kind::strokeRect:
                p.stroke(r, col, static_cast<float>(command.lineWidth));
                break;
            case uikit::DrawCommand::Kind::fillEllipse:
                // Sides within half a unit of each other count as a circle. Other ellipses are
                // traced as 48 points, with no repeat of the first because the fill closes the
                // path itself.
                if (std::fabs(r.w - r.h) < 0.5f) {
                    p.list()->AddCircleFilled(c, r.w / 2, col, 48);
                } else {
                    for (int i = 0; i < 48; ++i) {
                        const float a = static_cast<float>(i) * 2 * 3.14159265f / 48;
                        p.list()->PathLineTo({c.x + std::cos(a) * r.w / 2, c.y + std::sin(a) * r.h / 2});
                    }
                    p.list()->PathFillConvex(col);
                }
                break;
            case uikit::DrawCommand::Kind::strokeEllipse:
                p.list()->AddCircle(c, std::min(r.w, r.h) / 2, col, 48, static_cast<float>(command.lineWidth));
                break;
            case uikit::DrawCommand::Kind::text:
                p.text({r.x, r.y}, command.text, command.font, col, r.w);
                break;
        }
    }
}

// Turns ImGui's press state into tap and pan calls, using the first recognizer of each kind on the
// view. A press is stored in frame.pan, becomes a drag once it moves far enough, and ends as
// either a pan or a tap, not both.
void drawGestures(FrameContext& frame, const std::shared_ptr<uikit::UIView>& view, const Rect& r) {
    std::shared_ptr<uikit::UITapGestureRecognizer> tap;
    std::shared_ptr<uikit::UIPanGestureRecognizer> pan;
    for (const auto& recognizer : view->gestureRecognizers()) {
        if (!tap) {
            tap = std::dynamic_pointer_cast<uikit::UITapGestureRecognizer>(recognizer);
        }
        if (!pan) {
            pan = std::dynamic_pointer_cast<uikit::UIPanGestureRecognizer>(recognizer);
        }
    }
    if (!tap && !pan) {
        return;
    }
    bool held = false;
    const bool released = frame.button(view.get(), 0, r, "view " + std::to_string(view->tag()), &held);
    const ImGuiIO& io = ImGui::GetIO();
    // These queries refer to the last item submitted, so they must follow frame.button directly.
    const bool active = ImGui::IsItemActive();
    PanState& state = frame.pan;
    if (ImGui::IsItemActivated()) {
        // One record is enough because ImGui has a single active item at a time. The view is held
        // weakly, and the later steps compare it with the current view before acting.
        state = {view, false, io.MousePos};
    }
    if (active && state.view.lock() == view && pan) {
        const ImVec2 pos = io.MousePos;
        // Movement of up to 4 on each axis still counts as a tap, so a slightly unsteady press is
        // not taken for a drag.
        if (!state.dragging && (std::fabs(pos.x - state.pressedAt.x) > 4 || std::fabs(pos.y - state.pressedAt.y) > 4)) {
            state.dragging = true;
            const uikit::CGPoint at{state.pressedAt.x, state.pressedAt.y};
            const uikit::CGPoint delta{pos.x - state.pressedAt.x, pos.y - state.pressedAt.y};
            frame.later([pan, at, delta] {
                // The pan begins where the press began, and the distance covered so far is sent as
                // its first move. A press at (100, 100) now at (105, 102) sends began at (100,
                // 100), then a move of (5, 2). Later frames send only their own mouse delta, so
                // the moves add up to the whole path.
                pan->sendBegan(at);
                pan->sendMoved(delta);
            });
        } else if (state.dragging && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
            const uikit::CGPoint delta{io.MouseDelta.x, io.MouseDelta.y};
            frame.later([pan, delta] { pan->sendMoved(delta); });
        }
    }
    // A finished drag ends the pan and never taps. Without a pan recognizer dragging stays false,
    // so a tap then needs just a release over the view, however far the pointer wandered
    // meanwhile.
    if (ImGui::IsItemDeactivated() && state.view.lock() == view) {
        if (state.dragging && pan) {
            frame.later([pan] { pan->sendEnded(); });
        } else if (released && tap) {
            const uikit::CGPoint at{io.MousePos.x, io.MousePos.y};
            frame.later([tap, at] { tap->sendTap(at); });
        }
        state = {};
    }
}

}  // namespace

uikit::UIColor tint() { return UIColor::systemBlue(); }

bool FrameContext::button(const void* id, int index, const Rect& r, const std::string& label, bool* pressed) const {
    return FrameContextButton(*this, id, index, r, label, pressed);
}

// Draws one view and its subtree, with origin as the superview's top left corner. The paint order
// is background, border, display list, label or switch, then subviews, so children cover their
// parent. Presentation values are read for opacity, position and transform, while the size comes
// from bounds.
void drawView(FrameContext& frame, const std::shared_ptr<uikit::UIView>& view, ImVec2 origin, float parentAlpha) {
    if (view->isHidden()) {
        return;
    }
    const float alpha = parentAlpha * static_cast<float>(view->presentationAlpha());
    // Skips the whole subtree, touch areas included. Opacity multiplies down the tree, so a view
    // at 0.5 inside one at 0.5 is drawn at 0.25.
    if (alpha < 0.01f) {
        return;
    }
    const uikit::CGPoint center = view->presentationCenter();
    const uikit::CGAffineTransform transform = view->presentationTransform();
    const auto sx = static_cast<float>(transform.a);
    const auto sy = static_cast<float>(transform.d);
    const uikit::CGRect b = view->bounds();
    // Only scale and translation are taken from the transform. Since r is built around the centre,
    // a 100 wide view centred at 50 with a scale of 0.5 covers 25 to 75.
    const float w = static_cast<float>(b.width()) * sx;
    const float h = static_cast<float>(b.height()) * sy;
    const ImVec2 c{origin.x + static_cast<float>(center.x) + static_cast<float>(transform.tx),
                   origin.y + static_cast<float>(center.y) + static_cast<float>(transform.ty)};
    const Rect r{c.x - w / 2, c.y - h / 2, w, h};
    // The corner of the unscaled bounds, which differs from r whenever the scale is not 1.
    // drawCommands needs this one, and subviews are placed from it.
    const ImVec2 topLeft{c.x - static_cast<float>(b.width()) / 2, c.y - static_cast<float>(b.height()) / 2};
    const Painter p = frame.painter();
    const float radius = static_cast<float>(view->layer().cornerRadius) * std::min(sx, sy);

    // Tables return before the clip push below, which would otherwise be left without its pop;
    // their child window does the clipping.
    if (auto table = std::dynamic_pointer_cast<uikit::UITableView>(view)) {
        drawTable(frame, table, r, alpha);
        return;
    }
    if (view->clipsToBounds()) {
        p.list()->PushClipRect({r.x, r.y}, {r.maxX(), r.maxY()}, true);
    }
    if (auto background = view->backgroundColor()) {
        p.fill(r, color(*background, alpha), radius);
    }
    if (view->layer().borderWidth > 0) {
        p.stroke(r, color(view->layer().borderColor, alpha), static_cast<float>(view->layer().borderWidth), radius);
    }
    drawCommands(p, *view, topLeft, sx, sy, alpha);

    if (auto label = std::dynamic_pointer_cast<uikit::UILabel>(view)) {
        // A copy, so scaling the point size for drawing does not change the label's own font.
        uikit::UIFont font = label->font();
        font.pointSize *= std::min(sx, sy);
        const float wrap = label->numberOfLines() == 1 ? 0 : w;
        const ImVec2 size = p.measure(label->text(), font, wrap);
        float align = 0;
        if (label->textAlignment() == uikit::NSTextAlignment::center) {
            align = 0.5f;
        } else if (label->textAlignment() == uikit::NSTextAlignment::right) {
            align = 1;
        }
        const ImU32 col = color(label->textColor(), alpha);
        const float y = r.y + (h - size.y) / 2;
        if (wrap > 0) {
            p.text({r.x, y}, label->text(), font, col, wrap, align);
        } else {
            // A single line is shifted by its share of the spare width: 0 for left, half for
            // centre, all of it for right. Wrapped text passes the alignment on instead, because
            // each line has its own spare width.
            p.text({r.x + (w - size.x) * align, y}, label->text(), font, col, 0);
        }
    } else if (auto toggle = std::dynamic_pointer_cast<uikit::UISwitch>(view)) {
        if (frame.button(toggle.get(), 0, r, "switch")) {
            frame.later([toggle] { toggle->sendToggle(); });
        }
        p.switchControl(r, toggle->isOn(), toggle->isUserInteractionEnabled());
    }

    for (const auto& subview : view->subviews()) {
        drawView(frame, subview, topLeft, alpha);
    }
    if (view->clipsToBounds()) {
        p.list()->PopClipRect();
    }
    // Gestures come after the subviews because ImGui gives a press to the first item submitted at
    // a point. Submitted earlier, a parent's tap area would take presses meant for the controls
    // inside it.
    if (view->isUserInteractionEnabled()) {
        drawGestures(frame, view, r);
    }
}

// Fills r with the controller's content, using a separate branch for navigation, hosted SwiftUI
// and mail controllers and the plain view path for the rest. Navigation controllers recurse into
// their top controller, so containers can be nested.
void drawController(FrameContext& frame, const std::shared_ptr<uikit::UIViewController>& controller, const Rect& r) {
    const Painter p = frame.painter();
    if (auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(controller)) {
        p.fill(r, color(UIColor::systemBackground()));
        Rect content = r;
        if (!navigation->isNavigationBarHidden()) {
            drawNavigationBar(frame, *navigation, {r.x, r.y, r.w, kBarHeight});
            // The content loses exactly the bar's height: an area 667 high at y 0 leaves 623
            // starting at 44.
            content = {r.x, r.y + kBarHeight, r.w, r.h - kBarHeight};
        }
        if (auto top = navigation->topViewController()) {
            drawController(frame, top, content);
        }
        return;
    }
    if (auto host = std::dynamic_pointer_cast<swiftui::UIHostingController>(controller)) {
        // The SwiftUI tree is produced anew on each draw and handed to drawSwiftUI, bypassing
        // drawView; the host's view supplies just the background colour.
        const swiftui::View tree = host->render();
        p.fill(r, color(host->view()->backgroundColor().value_or(UIColor::systemBackground())));
        drawSwiftUI(frame, tree, *host, r);
        return;
    }
    if (auto mail = std::dynamic_pointer_cast<uikit::MFMailComposeViewController>(controller)) {
        p.fill(r, color(UIColor::systemBackground()));
        const Rect bar{r.x, r.y, r.w, kBarHeight};
        p.fill(bar, color(UIColor::rgba(0.976, 0.976, 0.976)));
        const UIFont font = UIFont::systemFont(17);
        const std::weak_ptr<uikit::MFMailComposeViewController> weak = mail;
        const float cancelWidth = p.measure("Cancel", font, 0).x;
        if (frame.button(mail.get(), 1, {bar.x + 16, bar.y, cancelWidth, kBarHeight}, "Cancel")) {
            frame.later([weak] {
                if (auto m = weak.lock()) {
                    m->sendCancel();
                }
            });
        }
        p.text({bar.x + 16, bar.y + 12}, "Cancel", font, color(tint()), 0);
        const float sendWidth = p.measure("Send", font, 0).x;
        if (frame.button(mail.get(), 2, {bar.maxX() - 16 - sendWidth, bar.y, sendWidth, kBarHeight}, "Send")) {
            frame.later([weak] {
                if (auto m = weak.lock()) {
                    m->sendSend();
                }
            });
        }
        p.text({bar.maxX() - 16 - sendWidth, bar.y + 12}, "Send", UIFont::systemFont(17, UIFont::Weight::semibold),
               color(tint()), 0);
        const auto& message = mail->message();
        std::string to;
        for (const auto& recipient : message.toRecipients) {
            // The separator is added only once something is in the string, so one recipient gives
            // no comma and two give "a, b".
            to += (to.empty() ? "" : ", ") + recipient;
        }
        float y = bar.maxY();
        for (const auto& [label, value] : {std::pair<std::string, std::string>{"To: ", to}, {"Subject: ", message.subject}}) {
            p.text({r.x + 16, y + 12}, label, UIFont::systemFont(15), color(UIColor::secondaryLabel()), 0);
            const float labelWidth = p.measure(label, UIFont::systemFont(15), 0).x;
            // The value gets what the label leaves of the width between the 16 margins, and each
            // of the two header rows is 44 high.
            p.textLine({r.x + 16 + labelWidth, y + 12}, value, UIFont::systemFont(15), color(UIColor::label()),
                       r.w - 32 - labelWidth);
            y += 44;
            p.line({r.x + 16, y}, {r.maxX(), y}, color(UIColor::separator()));
        }
        ImGui::SetCursorScreenPos({r.x, y + 1});
        // The body has its own child window so that a long message scrolls while the bar and the
        // header rows stay put.
        ImGui::BeginChild("##mailBody", {r.w, r.maxY() - y - 1}, false, ImGuiWindowFlags_NoBackground);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const Painter inner = frame.painter();
        const UIFont body = UIFont::monospacedSystemFont(12);
        inner.text({start.x + 16, start.y + 12}, message.body, body, color(UIColor::label()), r.w - 32);
        // Places the end of the content 12 below the text, the same padding as above it, and the
        // dummy item makes the child count that height.
        ImGui::SetCursorScreenPos({start.x, start.y + 24 + inner.measure(message.body, body, r.w - 32).y});
        ImGui::Dummy({1, 1});
        ImGui::EndChild();
        return;
    }
    auto view = controller->view();
    // The view is resized to the area and laid out before drawing, so a changed window size takes
    // effect in the same frame.
    view->setFrame({0, 0, r.w, r.h});
    view->layoutIfNeeded();
    // drawView adds the view's own position to the origin, so any offset the frame still reports
    // is taken off here to keep the view at r.
    drawView(frame, view, {r.x - static_cast<float>(view->frame().minX()), r.y - static_cast<float>(view->frame().minY())}, 1);
}

// Draws a controller over the whole screen area: an alert as a centred box, one with a sheet
// presentation as a bottom panel, and any other at full size without dimming what is behind.
void drawPresented(FrameContext& frame, const std::shared_ptr<uikit::UIViewController>& controller) {
    const Painter p = frame.painter();
    const Rect screen{0, 0, frame.width, frame.height};
    if (auto alert = std::dynamic_pointer_cast<uikit::UIAlertController>(controller)) {
        p.fill(screen, IM_COL32(0, 0, 0, 50));
        const float width = 270;
        const float textWidth = width - 32;
        const UIFont titleFont = UIFont::systemFont(17, UIFont::Weight::semibold);
        const UIFont messageFont = UIFont::systemFont(13);
        const std::string title = alert->alertTitle().value_or("");
        const std::string message = alert->message().value_or("");
        const float titleHeight = title.empty() ? 0 : p.measure(title, titleFont, textWidth).y;
        const float messageHeight = message.empty() ? 0 : p.measure(message, messageFont, textWidth).y;
        const auto& actions = alert->actions();
        // Exactly two actions share one row; one action, or three or more, are stacked at full
        // width, so three take 132.
        const bool sideBySide = actions.size() == 2;
        const float buttonsHeight = actions.empty() ? 0 : (sideBySide ? 44 : 44 * static_cast<float>(actions.size()));
        // Adds 20 of padding above and below the text and a gap of 4 only when there is a message.
        // A title 20 high with a message 16 high gives 80, and with two actions the box is 124
        // high.
        const float textBlock = 20 + titleHeight + (messageHeight > 0 ? 4 + messageHeight : 0) + 20;
        const Rect box{(frame.width - width) / 2, (frame.height - textBlock - buttonsHeight) / 2, width,
                       textBlock + buttonsHeight};
        p.fill(box, color(UIColor::rgba(0.95, 0.95, 0.95)), 14);
        float y = box.y + 20;
        if (!title.empty()) {
            p.text({box.x + 16, y}, title, titleFont, color(UIColor::label()), textWidth, 0.5f);
            y += titleHeight + 4;
        }
        if (!message.empty()) {
            p.text({box.x + 16, y}, message, messageFont, color(UIColor::label()), textWidth, 0.5f);
        }
        // The text steps leave y at varying places, so the buttons start from the computed end of
        // the text block, which includes the lower padding.
        y = box.y + textBlock;
        const std::weak_ptr<uikit::UIAlertController> weak = alert;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const float bw = sideBySide ? width / 2 : width;
            const Rect b{box.x + (sideBySide ? bw * static_cast<float>(i) : 0), sideBySide ? y : y + 44 * static_cast<float>(i), bw, 44};
            p.line({b.x, b.y}, {b.maxX(), b.y}, color(UIColor::separator()));
            if (sideBySide && i == 1) {
                p.line({b.x, b.y}, {b.x, b.maxY()}, color(UIColor::separator()));
            }
            bool pressed = false;
            if (frame.button(alert.get(), static_cast<int>(i), b, actions[i].title, &pressed)) {
                // The closure keeps the action's index and a weak alert pointer rather than a
                // reference into the action list, which may not outlive the alert.
                frame.later([weak, i] {
                    if (auto a = weak.lock()) {
                        a->sendAction(i);
                    }
                });
            }
            const auto& action = actions[i];
            const UIColor c = action.style == uikit::UIAlertAction::Style::destructive ? UIColor::systemRed() : tint();
            const UIFont font = UIFont::systemFont(
                17, action.style == uikit::UIAlertAction::Style::cancel ? UIFont::Weight::semibold : UIFont::Weight::regular);
            const ImVec2 size = p.measure(action.title, font, 0);
            // The pressed shade is painted before the title so that it does not dim the text.
            if (pressed) {
                p.fill(b, IM_COL32(0, 0, 0, 20));
            }
            p.text({b.x + (b.w - size.x) / 2, b.y + (44 - size.y) / 2}, action.title, font, color(c), 0);
        }
        return;
    }
    if (auto* sheet = controller->sheetPresentationController()) {
        p.fill(screen, IM_COL32(0, 0, 0, 70));
        const float maximum = frame.height - kSheetTopGap;
        // The panel is anchored to the bottom and its height is resolved against the screen less
        // the top gap. On a screen 812 high the maximum passed is 768, and a height of 400 puts
        // the panel at y 412.
        const auto height = static_cast<float>(sheet->resolvedHeight(maximum));
        const Rect panel{0, frame.height - height, frame.width, height};
        const float radius = static_cast<float>(sheet->preferredCornerRadius.value_or(10));
        p.fill(panel, color(UIColor::systemBackground()), radius, ImDrawFlags_RoundCornersTop);
        // Keeps the controller's drawing inside the panel; it must be popped on the way out,
        // before the grabber is drawn.
        p.list()->PushClipRect({panel.x, panel.y}, {panel.maxX(), panel.maxY()}, true);
        // The content starts below the rounded corners' reach.
        const float inset = sheet->prefersGrabberVisible ? 14 : std::min(radius / 2, 10.0f);
        if (auto navigation = std::dynamic_pointer_cast<uikit::UINavigationController>(controller);
            navigation && !navigation->isNavigationBarHidden()) {
            // The strip above the bar belongs to the bar.
            p.fill(panel, color(kBarColor), radius, ImDrawFlags_RoundCornersTop);
        }
        // This square fill starts at the inset and covers the lower part of the panel, so only the
        // strip above keeps the bar colour and the rounded corners stay visible.
        p.fill({panel.x, panel.y + inset, panel.w, panel.h - inset}, color(UIColor::systemBackground()));
        drawController(frame, controller, {panel.x, panel.y + inset, panel.w, panel.h - inset});
        p.list()->PopClipRect();
        if (sheet->prefersGrabberVisible) {
            // Drawn after the controller so that its content cannot cover the grabber.
            frame.painter().fill({panel.x + panel.w / 2 - 18, panel.y + 5, 36, 5},
                                 color(UIColor::rgba(0.24, 0.24, 0.26, 0.3)), 2.5f);
        }
        return;
    }
    drawController(frame, controller, screen);
}

}  // namespace imguifrontend::detail
