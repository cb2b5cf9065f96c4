#pragma once

// The front end's drawing kit: fonts baked per size, colours, text layout
// and a few shapes, all in window points on the current ImGui window.

#include <imgui.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UIKit/UIColor.hpp"
#include "UIKit/UIFont.hpp"

namespace imguifrontend::detail {

class Fonts {
public:
    // Bakes the regular, bold and monospaced faces (DejaVu when installed,
    // else ImGui's own) at the sizes screens use, `scale` pixels per point.
    void load(float scale);

    // The face and point size to draw `font` with.
    ImFont* face(const uikit::UIFont& font) const;

private:
    static constexpr std::array<float, 9> kSizes{11, 12, 13, 15, 17, 20, 24, 28, 34};
    std::array<ImFont*, kSizes.size()> regular_{};
    std::array<ImFont*, kSizes.size()> bold_{};
    std::array<ImFont*, kSizes.size()> mono_{};
};

ImU32 color(const uikit::UIColor& c, float alpha = 1);

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float maxX() const { return x + w; }
    float maxY() const { return y + h; }
    bool contains(ImVec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

class Painter {
public:
    Painter(const Fonts& fonts, ImDrawList* list) : fonts_(fonts), list_(list) {}

    ImDrawList* list() const { return list_; }
    const Fonts& fonts() const { return fonts_; }

    // Text size wrapped at `wrap` points (<= 0: one line).
    ImVec2 measure(std::string_view text, const uikit::UIFont& font, float wrap) const;
    // Draws wrapped text with its top left at `pos`; `align` 0 left, 0.5
    // centre, 1 right within `wrap` (per line).
    void text(ImVec2 pos, std::string_view text, const uikit::UIFont& font, ImU32 col, float wrap, float align = 0) const;
    // One line cut to `width` with an ellipsis when it does not fit.
    void textLine(ImVec2 pos, std::string_view text, const uikit::UIFont& font, ImU32 col, float width) const;

    void fill(const Rect& r, ImU32 col, float rounding = 0, ImDrawFlags flags = ImDrawFlags_None) const;
    void stroke(const Rect& r, ImU32 col, float width = 1, float rounding = 0) const;
    void line(ImVec2 a, ImVec2 b, ImU32 col, float width = 1) const;
    void chevron(ImVec2 center, float size, ImU32 col, bool left = false) const;
    void checkmark(ImVec2 center, float size, ImU32 col) const;
    // A system symbol, drawn as a small icon where known, else its name.
    void symbol(const std::string& name, const Rect& r, ImU32 col) const;
    void switchControl(const Rect& r, bool on, bool enabled) const;
    void spinner(ImVec2 center, float radius, ImU32 col) const;

private:
    const Fonts& fonts_;
    ImDrawList* list_;
};

}  // namespace imguifrontend::detail
