/*
 * Lays out a tree of SwiftUI views and draws it into ImGui windows, working both out afresh each
 * frame. Measuring and drawing walk a view the same way, through its modifiers from the outermost
 * in and then its content, and drawing calls measuring to place children, so a size changed in one
 * pass has to change in the other. Clicks are not acted on while drawing: they are queued on the
 * frame context and run later. Row heights, built rows and scroll anchors outlive a frame in
 * LayoutMemory, each stamped with the frame that used it. endFrame must follow the drawing,
 * because it drops what carries an older stamp and then moves the frame number on.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include <imgui_internal.h>

#include "ImGuiFrontEnd/Renderer.hpp"

namespace imguifrontend::detail {

// The measured rows of one lazy stack or list at one proposed width.
struct RowMeasures {
    // The proposal these measures hold for, looked up by exact comparison. An infinite proposal
    // works as a key too, since infinity equals itself.
    float width = 0;
    std::vector<float> heights;  // negative: not measured yet
    // Where each row starts within the stack, then where the last one ends.
    std::vector<double> tops;
    // Set when a row gets its real height and cleared when rowMeasures rebuilds `tops`. In
    // between, `tops` still holds the old positions, which is why the drawing loop keeps its own
    // running y.
    bool topsStale = true;
    // Negative until the first rows have been measured. A list measures all its rows at once and
    // sets this to 0 merely to mark its heights as filled in.
    float estimate = -1;  // the height assumed for rows not measured yet
    // The widest row measured so far. It can grow as more rows come into view, and the stack's
    // reported width grows with it.
    float widest = 0;
};

// What is kept of one stack's rows while the stack is shown. The heights
// hold for one content (the owner), one font and one width each.
struct RowCache {
    // Weak, so that the cache does not keep replaced content alive. Once it has expired, the
    // address that keys this cache may belong to something else.
    std::weak_ptr<const void> owner;
    std::optional<swiftui::Font> font;
    // Compared along with the font: a change in either empties the cache. The foreground colour is
    // left out because it does not affect sizes.
    bool disabled = false;
    std::vector<RowMeasures> widths;
    // Rows built from data, kept while they are drawn.
    std::unordered_map<std::size_t, std::pair<swiftui::View, std::uint64_t>> built;
    // The LayoutMemory frame number of the last use; endFrame drops the cache when this is not the
    // current one.
    std::uint64_t usedInFrame = 0;
};

// Which row a lazy stack showed at the top of its view, to show it there
// again when the rows change or get measured.
struct ScrollAnchor {
    // Tells whether the rows are still the very same ones, in which case the index alone finds the
    // row again.
    std::weak_ptr<const void> content;
    // The row's name from its data, or empty when the rows have no id function; the index is used
    // then.
    std::string id;
    std::size_t index = 0;
    double top = 0;  // the row's top within the stack when it was drawn
    std::uint64_t usedInFrame = 0;
};

// Caches are keyed by the address of the content they measure, anchors by ImGui id. An id depends
// on where the stack sits, so an anchor survives a rebuilt tree while the caches of the old
// content do not.
struct LayoutMemory {
    // Starts at 1 so that a default stamp of 0 reads as not used in this frame.
    std::uint64_t frame = 1;
    // References into this map are held while nested stacks add their own entries. That works
    // because inserting into an unordered_map does not move its elements; a container that
    // relocates them would break it.
    std::unordered_map<const void*, RowCache> caches;
    std::unordered_map<ImGuiID, ScrollAnchor> anchors;
};

namespace {

using namespace swiftui;
using uikit::UIColor;

// As a proposed width this means no limit, and asks a view for its natural width.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kDefaultSpacing = 8;
// Below content that scrolls sideways, so its bar covers no row.
constexpr float kScrollbarRoom = 10;

struct Size {
    float w = 0;
    float h = 0;
};

// The modifiers that measureFrom and drawFrom handle one step at a time. Others, such as a line
// limit, are skipped there and read where the content needs them. A new modifier that affects size
// or painting has to be added here as well as in both walks.
bool isLayoutModifier(const Modifier& m) {
    return std::holds_alternative<modifier::Padding>(m) || std::holds_alternative<modifier::Frame>(m) ||
           std::holds_alternative<modifier::Background>(m) || std::holds_alternative<modifier::Border>(m);
}

// True when the two bit masks share at least one bit, so a combined set matches each edge in it.
bool hasEdge(Edge set, Edge edge) { return (static_cast<unsigned>(set) & static_cast<unsigned>(edge)) != 0; }

// What a parent layout needs to know of a child's size, read through the
// child's modifier chain from the outermost in, as the child itself is laid
// out: in each dimension the outermost frame that says anything about it
// decides, so `.frame(width: 44).padding(8).frame(maxHeight: .infinity)` is
// 60 points wide and as tall as its row.
struct Flexibility {
    // Points into the view's own modifier list, so it must not be kept longer than the view.
    const modifier::Frame* widthFrame = nullptr;   // the frame that decides the width, if any
    const modifier::Frame* heightFrame = nullptr;  // the frame that decides the height, if any
    bool fillsWidth = false;
    bool fixedWidth = false;
    bool fillsHeight = false;
};

// Goes through the modifiers backwards because the last one applied is the outermost. Width and
// height are settled separately and may come from different frames. A frame that sets just minimum
// sizes decides neither.
Flexibility flexibility(const View& view) {
    Flexibility out;
    const auto& modifiers = view.node().modifiers;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        const auto* f = std::get_if<modifier::Frame>(&*it);
        if (f == nullptr) {
            continue;
        }
        if (out.widthFrame == nullptr && (f->width || f->maxWidth)) {
            out.widthFrame = f;
        }
        if (out.heightFrame == nullptr && (f->height || f->maxHeight)) {
            out.heightFrame = f;
        }
    }
    if (out.widthFrame != nullptr) {
        out.fixedWidth = out.widthFrame->width.has_value();
        // maxWidth can be read without a check: the frame was picked for having a width or a
        // maximum, and here it has no width. A finite maximum leaves both flags false, so the
        // child counts as one that may shrink.
        out.fillsWidth = !out.fixedWidth && std::isinf(*out.widthFrame->maxWidth);
    } else {
        // With no frame to decide, a spacer is the one kind of view that stretches sideways.
        out.fillsWidth = view.kind() == View::Kind::spacer;
    }
    // The same reasoning as for the width, except that a spacer gets no special treatment here.
    out.fillsHeight = out.heightFrame != nullptr && !out.heightFrame->height && std::isinf(*out.heightFrame->maxHeight);
    return out;
}

// Everything the screens use of SwiftUI's layout: stacks share their width,
// texts wrap, frames fix or stretch, lists and forms lay their rows out as
// grouped cards, scroll views scroll.
class SwiftUILayout {
public:
    SwiftUILayout(FrameContext& frame, uikit::UIViewController& host) : frame_(frame), host_(host) {}

    // Content drawn between these scrolls vertically with `window`.
    void beginVerticalScroll(ImGuiWindow* window) { scrollers_.push_back(window); }
    // Must match each beginVerticalScroll, in reverse order, or lazy stacks drawn afterwards would
    // adjust the wrong window.
    void endVerticalScroll() { scrollers_.pop_back(); }

    // `parent` is the environment outside the view. The view's own modifiers are applied to it
    // here, so passing an environment that already includes them would apply them twice.
    Size measure(const View& view, const Environment& parent, float width) {
        const Environment env = view.environment(parent);
        return measureFrom(view, env, width, static_cast<int>(view.node().modifiers.size()) - 1);
    }

    // `r` is the room for the view with its padding and frames included, normally what measure
    // returned for it.
    void draw(const View& view, const Environment& parent, const Rect& r) {
        const Environment env = view.environment(parent);
        drawFrom(view, env, r, static_cast<int>(view.node().modifiers.size()) - 1);
    }

private:
    Painter painter() const { return frame_.painter(); }

    static uikit::UIFont fontOf(const Environment& env) { return env.font.value_or(Font::body()).uiFont(); }
    // Being disabled wins over a colour set explicitly; the fallback counts when neither applies.
    static UIColor colorOf(const Environment& env, const UIColor& fallback) {
        if (env.disabled) {
            return UIColor::systemGray();
        }
        return env.foregroundColor ? env.foregroundColor->ui : fallback;
    }

    // Layout modifiers from the outermost in; k is the index still to apply.
    Size measureFrom(const View& view, const Environment& env, float width, int k) {
        // Passes over modifiers that take no part in layout. When none is left, k reaches -1 and
        // the content itself is next.
        while (k >= 0 && !isLayoutModifier(view.node().modifiers[static_cast<std::size_t>(k)])) {
            --k;
        }
        if (k < 0) {
            return measureContent(view, env, width);
        }
        const Modifier& m = view.node().modifiers[static_cast<std::size_t>(k)];
        if (const auto* pad = std::get_if<modifier::Padding>(&m)) {
            const auto a = static_cast<float>(pad->amount);
            const float dx = (hasEdge(pad->edges, Edge::leading) ? a : 0) + (hasEdge(pad->edges, Edge::trailing) ? a : 0);
            const float dy = (hasEdge(pad->edges, Edge::top) ? a : 0) + (hasEdge(pad->edges, Edge::bottom) ? a : 0);
            // The content is offered what the padding leaves, and the padding is added back to its
            // answer. With 8 points on both sides, a proposal of 100 offers 84, and content 50
            // wide reports 66. An infinite proposal stays infinite.
            const Size inner = measureFrom(view, env, std::max(0.0f, width - dx), k - 1);
            return {inner.w + dx, inner.h + dy};
        }
        if (const auto* f = std::get_if<modifier::Frame>(&m)) {
            // A fixed width replaces the proposal and a finite maximum caps it, so at 300 points a
            // maximum of 200 makes text wrap at 200.
            float proposal = f->width ? static_cast<float>(*f->width) : width;
            if (f->maxWidth && !std::isinf(*f->maxWidth)) {
                proposal = std::min(proposal, static_cast<float>(*f->maxWidth));
            }
            const Size inner = measureFrom(view, env, proposal, k - 1);
            Size out = inner;
            if (f->width) {
                // The frame reports its own width whatever the content needed.
                out.w = static_cast<float>(*f->width);
            } else if (f->maxWidth && std::isinf(*f->maxWidth) && !std::isinf(width)) {
                // Stretching needs a finite proposal. Asked for its natural width, a stretching
                // frame answers with its content's, which keeps infinity out of the parents' sums.
                out.w = width;
            }
            if (f->minWidth) {
                // Minimums are applied after measuring, so they enlarge the frame without changing
                // how the content wrapped.
                out.w = std::max(out.w, static_cast<float>(*f->minWidth));
            }
            if (f->height) {
                out.h = static_cast<float>(*f->height);
            }
            if (f->minHeight) {
                out.h = std::max(out.h, static_cast<float>(*f->minHeight));
            }
            return out;
        }
        // A background or border takes up no room.
        return measureFrom(view, env, width, k - 1);
    }

    // The drawing twin of measureFrom: each step narrows `r` to what the next modifier in gets.
    void drawFrom(const View& view, const Environment& env, const Rect& r, int k) {
        while (k >= 0 && !isLayoutModifier(view.node().modifiers[static_cast<std::size_t>(k)])) {
            --k;
        }
        if (k < 0) {
            drawContent(view, env, r);
            return;
        }
        const Modifier& m = view.node().modifiers[static_cast<std::size_t>(k)];
        if (const auto* pad = std::get_if<modifier::Padding>(&m)) {
            const auto a = static_cast<float>(pad->amount);
            const float left = hasEdge(pad->edges, Edge::leading) ? a : 0;
            const float right = hasEdge(pad->edges, Edge::trailing) ? a : 0;
            const float top = hasEdge(pad->edges, Edge::top) ? a : 0;
            const float bottom = hasEdge(pad->edges, Edge::bottom) ? a : 0;
            drawFrom(view, env, {r.x + left, r.y + top, std::max(0.0f, r.w - left - right), std::max(0.0f, r.h - top - bottom)},
                     k - 1);
        } else if (const auto* f = std::get_if<modifier::Frame>(&m)) {
            const bool stretches = f->maxWidth && std::isinf(*f->maxWidth);
            const float innerWidth = f->width ? static_cast<float>(*f->width) : r.w;
            // The content is measured again because the frame may be larger than it, and the
            // alignment needs both sizes.
            const Size inner = measureFrom(view, env, innerWidth, k - 1);
            const float w = stretches ? r.w : std::min(r.w, inner.w);
            const bool fillsHeight = f->maxHeight && std::isinf(*f->maxHeight);
            // A fixed height comes first, then the whole of `r` for an infinite maximum, else the
            // content's height cut to `r`. In the second case h equals r.h and the vertical
            // alignment moves nothing.
            const float h = f->height ? static_cast<float>(*f->height) : fillsHeight ? r.h : std::min(r.h, inner.h);
            float x = r.x;
            // Centring splits the spare room: content 40 wide in 100 points starts 30 in. Leading
            // needs no branch because x already starts there.
            if (f->alignment.horizontal == HorizontalAlignment::center) {
                x += (r.w - w) / 2;
            } else if (f->alignment.horizontal == HorizontalAlignment::trailing) {
                x += r.w - w;
            }
            float y = r.y;
            if (f->alignment.vertical == VerticalAlignment::center) {
                y += (r.h - h) / 2;
            } else if (f->alignment.vertical == VerticalAlignment::bottom) {
                y += r.h - h;
            }
            // Here w is the full width, so x came out as r.x whatever the alignment. The content's
            // own width has to be placed instead: 60 points aligned trailing in 200 start at 140.
            if (stretches) {
                // Content narrower than the stretched frame sits by the alignment.
                const float cw = std::min(inner.w, w);
                float cx = r.x;
                if (f->alignment.horizontal == HorizontalAlignment::center) {
                    cx += (r.w - cw) / 2;
                } else if (f->alignment.horizontal == HorizontalAlignment::trailing) {
                    cx += r.w - cw;
                }
                drawFrom(view, env, {cx, y, cw, h}, k - 1);
            } else {
                drawFrom(view, env, {x, y, w, h}, k - 1);
            }
        } else if (const auto* bg = std::get_if<modifier::Background>(&m)) {
            // Painted before the content, and over the whole of `r`. Padding applied before the
            // background lies inside it and is coloured too; padding applied after it has already
            // been taken off `r`.
            painter().fill(r, color(bg->color.ui));
            drawFrom(view, env, r, k - 1);
        } else if (const auto* border = std::get_if<modifier::Border>(&m)) {
            // The content goes first so that the border ends up on top of it.
            drawFrom(view, env, r, k - 1);
            painter().stroke(r, color(border->color.ui), static_cast<float>(border->width));
            frame_.borders.push_back(r);
        } else {
            drawFrom(view, env, r, k - 1);
        }
    }

    // Empty when the view sets no limit. Callers compare the result with 1, the case that switches
    // a text from wrapping to a single line.
    std::optional<int> lineLimit(const View& view) const {
        if (const auto* limit = view.modifier<modifier::LineLimit>()) {
            return limit->lines;
        }
        return std::nullopt;
    }

    // A one-line text that may shrink to fit: the font it is drawn with.
    uikit::UIFont fittedFont(const View& view, uikit::UIFont font, float width) const {
        const auto* shrink = view.modifier<modifier::MinimumScaleFactor>();
        // With unlimited room nothing has to shrink, and the ratio below would have no meaning.
        if (shrink == nullptr || std::isinf(width)) {
            return font;
        }
        const float natural = painter().measure(view.node().text, font, 0).x;
        if (natural > width && natural > 0) {
            // Scales by the share that fits, but not below the given factor. A text 200 wide in
            // 150 points is drawn at 0.75 of its size; with a factor of 0.8 it stops at 0.8, is
            // still too wide, and textLine cuts it with an ellipsis.
            font.pointSize *= std::max(static_cast<float>(shrink->factor), width / natural);
        }
        return font;
    }

    Size measureText(const View& view, const Environment& env, float width) {
        const uikit::UIFont font = fontOf(env);
        const auto& text = view.node().text;
        if (lineLimit(view) == 1) {
            const uikit::UIFont fitted = fittedFont(view, font, width);
            const ImVec2 size = painter().measure(text, fitted, 0);
            // The height is taken from the font before shrinking, so a line keeps its height, and
            // the rows around it their places, however small the text gets.
            return {std::min(size.x, width), painter().measure("X", font, 0).y};
        }
        const ImVec2 natural = painter().measure(text, font, 0);
        // A text that fits is reported at its natural width, not the proposed one, so that parents
        // can align it.
        if (std::isinf(width) || natural.x <= width) {
            return {natural.x, natural.y};
        }
        const ImVec2 wrapped = painter().measure(text, font, width);
        // Wrapped text can still come out wider than asked, for instance when a single word does
        // not fit, so the width is capped.
        return {std::min(wrapped.x, width), wrapped.y};
    }

    // Shares out the row's width, and serves measuring and drawing alike so that both agree. At
    // 300 points with the default spacing, a text of 100, a spacer and a fixed 50 use 166 with
    // their two gaps, and the spacer gets the other 134.
    std::vector<float> hstackWidths(const View& view, const Environment& env, float width) {
        const auto& children = view.node().children;
        const float spacing = static_cast<float>(view.node().spacing.value_or(kDefaultSpacing));
        // The empty case is handled apart because size() - 1 would wrap round to a huge unsigned
        // number.
        const float gaps = spacing * static_cast<float>(children.empty() ? 0 : children.size() - 1);
        std::vector<float> widths(children.size(), 0);
        std::vector<bool> flexible(children.size(), false);
        float used = gaps;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const View& child = children[i];
            // Children that stretch wait until the others have taken their natural widths.
            if (flexibility(child).fillsWidth) {
                flexible[i] = true;
                continue;
            }
            widths[i] = measure(child, env, kInfinity).w;
            used += widths[i];
        }
        const auto flexCount = static_cast<float>(std::count(flexible.begin(), flexible.end(), true));
        // With no limit there is no remainder to share: a spacer takes nothing, and other
        // stretching children take their natural width.
        if (std::isinf(width)) {
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (flexible[i]) {
                    widths[i] = children[i].kind() == View::Kind::spacer ? 0 : measure(children[i], env, kInfinity).w;
                }
            }
            return widths;
        }
        // In this case stretching children stay at 0.
        if (used > width) {
            // Too wide: the children that wrap share what is left after the
            // fixed ones, equally.
            float fixed = gaps;
            std::size_t shrinkable = 0;
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (!flexible[i] && flexibility(children[i]).fixedWidth) {
                    fixed += widths[i];
                } else if (!flexible[i]) {
                    ++shrinkable;
                }
            }
            // Three children with gaps of 16, one fixed at 44 and texts of 150 and 60 need 270. At
            // 200 points each text may have (200 - 60) / 2 = 70, so they get 70 and 60. When the
            // fixed children alone are too wide, the share is 0 rather than negative.
            const float share = shrinkable > 0 ? std::max(0.0f, (width - fixed) / static_cast<float>(shrinkable)) : 0;
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (!flexible[i] && !flexibility(children[i]).fixedWidth) {
                    // The share is a cap, so a child that needs less keeps its width, and what it
                    // leaves is not given to the others.
                    widths[i] = std::min(widths[i], share);
                }
            }
            return widths;
        }
        // Stretching children get equal parts. With none, the remainder stays empty at the
        // trailing end.
        const float rest = flexCount > 0 ? (width - used) / flexCount : 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (flexible[i]) {
                widths[i] = rest;
            }
        }
        return widths;
    }

    // Sizes a view with its modifiers already dealt with. The fixed numbers here are repeated in
    // drawContent and must be changed together with it.
    Size measureContent(const View& view, const Environment& env, float width) {
        const auto& node = view.node();
        switch (node.kind) {
            case View::Kind::empty:
            case View::Kind::spacer:
                return {0, 0};
            case View::Kind::divider:
                return {std::isinf(width) ? 1 : width, 1};
            case View::Kind::text:
                return measureText(view, env, width);
            case View::Kind::image: {
                // Icons are square and follow the font, at 1.15 times its point size.
                const auto size = static_cast<float>(fontOf(env).pointSize * 1.15);
                return {size, size};
            }
            case View::Kind::button:
            case View::Kind::navigationLink:
                // A button or link is as large as its label; without one it takes no room.
                return node.children.empty() ? Size{} : measure(node.children.front(), env, width);
            case View::Kind::toggle:
                // 31 is the height of the switch as drawn. A toggle fills the width offered, and
                // 200 stands in when there is no limit.
                return {std::isinf(width) ? 200 : width, 31};
            case View::Kind::progress: {
                // 24 points for the spinner, then a gap of 8 and the label, which is why
                // drawContent puts the label 32 points down.
                const float labelHeight = node.text.empty() ? 0 : 8 + painter().measure(node.text, fontOf(env), 0).y;
                const float labelWidth = node.text.empty() ? 0 : painter().measure(node.text, fontOf(env), 0).x;
                return {std::max(24.0f, labelWidth), 24 + labelHeight};
            }
            case View::Kind::picker:
                return {std::isinf(width) ? 200 : width, 44 * static_cast<float>(node.options.size())};
            case View::Kind::lazyVStack: {
                RowMeasures& m = rowMeasures(view, env, width);
                // The last entry of `tops` is the end of the stack, with estimates for rows not
                // measured yet. It exists even for a stack with no rows, where it is 0.
                return {m.widest, static_cast<float>(m.tops.back())};
            }
            case View::Kind::vstack:
            case View::Kind::group:
            case View::Kind::section: {
                // Sections put their rows directly against each other, whatever spacing the node
                // holds.
                const float spacing = node.kind == View::Kind::section
                                          ? 0
                                          : static_cast<float>(node.spacing.value_or(kDefaultSpacing));
                Size out;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    const Size s = measure(node.children[i], env, width);
                    out.w = std::max(out.w, s.w);
                    out.h += s.h + (i > 0 ? spacing : 0);
                }
                return out;
            }
            case View::Kind::hstack: {
                const auto widths = hstackWidths(view, env, width);
                const float spacing = static_cast<float>(node.spacing.value_or(kDefaultSpacing));
                Size out;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    // Measured at the width it was given, not its natural one, because a text that
                    // has to wrap there is taller.
                    const Size s = measure(node.children[i], env, widths[i]);
                    out.w += widths[i] + (i > 0 ? spacing : 0);
                    out.h = std::max(out.h, s.h);
                }
                if (!std::isinf(width)) {
                    out.w = std::min(out.w, width);
                }
                return out;
            }
            case View::Kind::zstack: {
                Size out;
                for (const auto& child : node.children) {
                    const Size s = measure(child, env, width);
                    out = {std::max(out.w, s.w), std::max(out.h, s.h)};
                }
                return out;
            }
            case View::Kind::scrollView: {
                const bool horizontal = (static_cast<unsigned>(node.axes) & static_cast<unsigned>(Axis::horizontal)) != 0;
                const float proposal = horizontal ? kInfinity : width;
                // Content that scrolls sideways is measured without a limit, so it does not wrap
                // to the visible width.
                const Size content = node.children.empty() ? Size{} : measure(node.children.front(), env, proposal);
                return {std::isinf(width) ? content.w : width,
                        content.h + (horizontal && node.showsIndicators ? kScrollbarRoom : 0)};
            }
            case View::Kind::list:
            case View::Kind::form:
                // A list takes the width it is offered, with 320 when there is no limit, since its
                // rows need a finite width to wrap in.
                return {std::isinf(width) ? 320 : width, listHeight(view, env, std::isinf(width) ? 320 : width)};
            case View::Kind::custom:
                // A custom view stands for what it resolves to. `env` already has this view's
                // modifiers, and the resolved view adds its own.
                return measure(view.resolved(), env, width);
        }
        return {};
    }

    void drawContent(const View& view, const Environment& env, const Rect& r) {
        const auto& node = view.node();
        const Painter p = painter();
        switch (node.kind) {
            case View::Kind::empty:
            case View::Kind::spacer:
                return;
            case View::Kind::divider:
                p.line({r.x, r.y}, {r.maxX(), r.y}, color(UIColor::separator()));
                return;
            case View::Kind::text: {
                const uikit::UIFont font = fontOf(env);
                const ImU32 col = color(colorOf(env, UIColor::label()));
                if (lineLimit(view) == 1) {
                    // Half a point is added to the width so that a text given exactly what it
                    // measured is not cut, or wrapped onto a further line, over a rounding
                    // difference.
                    p.textLine({r.x, r.y}, node.text, fittedFont(view, font, r.w), col, r.w + 0.5f);
                } else {
                    p.text({r.x, r.y}, node.text, font, col, r.w + 0.5f);
                }
                return;
            }
            case View::Kind::image:
                p.symbol(node.text, r, color(colorOf(env, tint())));
                return;
            case View::Kind::button: {
                bool pressed = false;
                const bool enabled = !env.disabled;
                // The hit area comes before the check for being enabled, so a disabled button
                // still registers its place under its label.
                if (frame_.button(node_id(view), 0, r, view.labelText(), &pressed) && enabled) {
                    // The view is captured by value, so the action still has it when it runs after
                    // the drawing.
                    frame_.later([view] { view.tap(); });
                }
                Environment labelEnv = env;
                // A colour set on the button or around it wins over the one its role suggests.
                // Setting it in the environment passes it down to everything in the label.
                if (!labelEnv.foregroundColor) {
                    labelEnv.foregroundColor = Color::fromUIColor(node.role == ButtonRole::destructive ? UIColor::systemRed() : tint());
                }
                if (!node.children.empty()) {
                    draw(node.children.front(), labelEnv, r);
                }
                // Drawn last, as a translucent white veil that fades the label while the button is
                // held.
                if (pressed && enabled) {
                    p.fill(r, IM_COL32(255, 255, 255, 110));
                }
                return;
            }
            case View::Kind::navigationLink: {
                if (frame_.button(node_id(view), 0, r, view.labelText()) && !env.disabled) {
                    uikit::UIViewController* host = &host_;
                    std::weak_ptr<uikit::UIViewController> weak = host->weak_from_this();
                    // The controller is held weakly: if it has gone by the time the action runs,
                    // the link is dropped and the controller is not kept alive for it.
                    frame_.later([view, weak] {
                        if (auto h = weak.lock()) {
                            UIHostingController::followLink(view, *h);
                        }
                    });
                }
                if (!node.children.empty()) {
                    draw(node.children.front(), env, r);
                }
                return;
            }
            case View::Kind::toggle: {
                const uikit::UIFont font = fontOf(env);
                const ImVec2 size = p.measure(node.text, font, 0);
                p.text({r.x, r.y + (r.h - size.y) / 2}, node.text, font, color(colorOf(env, UIColor::label())), 0);
                // The switch sits at the trailing end, centred vertically, and is the part that
                // answers clicks; the label does not.
                const Rect knob{r.maxX() - 51, r.y + (r.h - 31) / 2, 51, 31};
                // A toggle with nothing to read its state from shows as off.
                const bool on = node.isOn && node.isOn->get();
                if (frame_.button(node_id(view), 0, knob, node.text) && !env.disabled) {
                    // Sets the opposite of what was on screen when clicked, rather than flipping
                    // whatever the state is when the action runs.
                    frame_.later([view, on] { view.setOn(!on); });
                }
                p.switchControl(knob, on, !env.disabled);
                return;
            }
            case View::Kind::progress: {
                p.spinner({r.x + r.w / 2, r.y + 12}, 10, color(UIColor::systemGray()));
                if (!node.text.empty()) {
                    const uikit::UIFont font = fontOf(env);
                    const ImVec2 size = p.measure(node.text, font, 0);
                    p.text({r.x + (r.w - size.x) / 2, r.y + 32}, node.text, font, color(UIColor::secondaryLabel()), 0);
                }
                return;
            }
            case View::Kind::picker:
                drawPickerRows(view, env, r, false);
                return;
            case View::Kind::lazyVStack:
                drawLazyStack(view, env, r);
                return;
            case View::Kind::vstack:
            case View::Kind::group:
            case View::Kind::section: {
                const float spacing = node.kind == View::Kind::section
                                          ? 0
                                          : static_cast<float>(node.spacing.value_or(kDefaultSpacing));
                float y = r.y;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    const View& child = node.children[i];
                    const Size s = measure(child, env, r.w);
                    float x = r.x;
                    // A child wider than the stack is cut to its width, which also keeps the
                    // alignment offsets from going negative.
                    const float w = std::min(s.w, r.w);
                    if (node.horizontalAlignment == HorizontalAlignment::center) {
                        x += (r.w - w) / 2;
                    } else if (node.horizontalAlignment == HorizontalAlignment::trailing) {
                        x += r.w - w;
                    }
                    // Children keep their measured heights even when together they exceed `r`.
                    drawChild(i, child, env, {x, y, w, s.h});
                    y += s.h + spacing;
                }
                return;
            }
            case View::Kind::hstack: {
                const auto widths = hstackWidths(view, env, r.w);
                const float spacing = static_cast<float>(node.spacing.value_or(kDefaultSpacing));
                float rowHeight = 0;
                std::vector<Size> sizes;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    // All children are measured before any is drawn, since aligning one needs the
                    // height of the tallest.
                    sizes.push_back(measure(node.children[i], env, widths[i]));
                    rowHeight = std::max(rowHeight, sizes.back().h);
                }
                // A row given more height than it needs aligns its children within all of it.
                rowHeight = std::max(rowHeight, r.h);
                float x = r.x;
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    float y = r.y;
                    // A child that fills the height gets the whole row and is not offset. Any
                    // other keeps its own height: 20 points centred in a row of 44 start 12 down.
                    const float h = flexibility(node.children[i]).fillsHeight ? rowHeight : sizes[i].h;
                    if (node.verticalAlignment == VerticalAlignment::center) {
                        y += (rowHeight - h) / 2;
                    } else if (node.verticalAlignment == VerticalAlignment::bottom) {
                        y += rowHeight - h;
                    }
                    drawChild(i, node.children[i], env, {x, y, widths[i], h});
                    x += widths[i] + spacing;
                }
                return;
            }
            case View::Kind::zstack:
                for (std::size_t i = 0; i < node.children.size(); ++i) {
                    const Size s = measure(node.children[i], env, r.w);
                    // Children are drawn in order, the last on top, each centred on its own size.
                    // One larger than `r` sticks out equally on opposite sides.
                    drawChild(i, node.children[i], env, {r.x + (r.w - s.w) / 2, r.y + (r.h - s.h) / 2, s.w, s.h});
                }
                return;
            case View::Kind::scrollView:
                drawScrollView(view, env, r);
                return;
            case View::Kind::list:
            case View::Kind::form:
                drawList(view, env, r);
                return;
            case View::Kind::custom:
                draw(view.resolved(), env, r);
                return;
        }
    }

    // Trees are built afresh whenever their state changes, so ImGui ids come
    // from where an element sits (the child indexes pushed on the way down), not from
    // its node's address.
    static const void* node_id(const View&) {
        // Every element hands ImGui this same address, so ids differ by what has been pushed on
        // the id stack and by the index given to button: 0 for an element itself, 1 for a whole
        // list row, the option's place for a picker. Siblings drawn without a PushID of their own
        // would share one id and so their clicks.
        static const char tag = 0;
        return &tag;
    }

    // The index is pushed around the whole subtree, so ids deeper down include the path to them.
    void drawChild(std::size_t index, const View& child, const Environment& env, const Rect& r) {
        ImGui::PushID(static_cast<int>(index));
        draw(child, env, r);
        ImGui::PopID();
    }

    // Lazy stacks: rows are built, measured and drawn only when they come
    // within kLazyMargin of the visible area; a row's height is measured once
    // per content, font and width, and rows not measured yet count as the
    // average of the first screenful.
    static constexpr float kLazyMargin = 64;
    // One stack may be measured at several widths, for instance an unlimited one and the one it is
    // drawn at. Keeping a few avoids measuring its rows again each time, and the bound stops a
    // window being resized from piling up more.
    static constexpr std::size_t kMaxWidthsKept = 4;
    static constexpr std::size_t kEstimateRows = 256;

    RowCache& rowCache(const std::shared_ptr<const void>& owner, const Environment& env) {
        // A new entry has no owner, which reads as expired, so it is filled in by the same branch
        // that resets a stale one.
        RowCache& cache = frame_.memory.caches[owner.get()];
        // The address may be a new owner's once the old one is gone.
        if (cache.owner.expired() || cache.font != env.font || cache.disabled != env.disabled) {
            cache = RowCache{};
            cache.owner = owner;
            cache.font = env.font;
            cache.disabled = env.disabled;
        }
        // Measuring counts as use as well as drawing, so a stack that was just measured in this
        // frame keeps its cache through endFrame.
        cache.usedInFrame = frame_.memory.frame;
        return cache;
    }

    // A stack without shared rows falls back on its own handle as the owner.
    RowCache& lazyCache(const View& stack, const Environment& env) {
        const auto& lazy = stack.node().lazyRows;
        // Copies of a stack made by its modifiers share its rows and so their measures.
        return rowCache(lazy ? std::shared_ptr<const void>(lazy) : std::shared_ptr<const void>(stack.handle().lock()), env);
    }

    // The result points into a vector. Asking the same cache for a new width may move or erase its
    // entries, so a reference must not be held across such a call. `count` matters for a new entry
    // alone: one owner is taken to keep its number of rows.
    static RowMeasures& measuresAt(RowCache& cache, float width, std::size_t count) {
        for (auto& m : cache.widths) {
            if (m.width == width) {
                return m;
            }
        }
        if (cache.widths.size() == kMaxWidthsKept) {
            // The oldest entry makes room, whether or not it was used lately.
            cache.widths.erase(cache.widths.begin());
        }
        RowMeasures& m = cache.widths.emplace_back();
        m.width = width;
        m.heights.assign(count, -1);
        return m;
    }

    // Builds a row the first time it is asked for and hands back the same one while it stays in
    // use. The reference remains good as other rows are added, because the map does not move its
    // elements.
    const View& builtRow(RowCache& cache, const View& stack, std::size_t index) {
        auto [it, fresh] = cache.built.try_emplace(index);
        if (fresh) {
            it->second.first = stack.row(index);
        }
        // Refreshed on each request; a row not asked for during a frame is let go by endFrame.
        it->second.second = frame_.memory.frame;
        return it->second.first;
    }

    // Measures a row on first use and then answers from the cache. A new height makes `tops` out
    // of date, but they are not rebuilt here, since the caller may be in the middle of walking
    // them.
    float lazyRowHeight(RowCache& cache, RowMeasures& m, const View& stack, const Environment& env, std::size_t i) {
        if (m.heights[i] < 0) {
            const Size s = measure(builtRow(cache, stack, i), env, m.width);
            m.heights[i] = s.h;
            m.widest = std::max(m.widest, s.w);
            m.topsStale = true;
        }
        return m.heights[i];
    }

    static float stackSpacing(const View& stack) {
        return static_cast<float>(stack.node().spacing.value_or(kDefaultSpacing));
    }

    // Prepares a lazy stack for one width: the estimate is made once and the positions are brought
    // up to date. In a window 800 high, rows of 50 are measured until 16 fill it. With 1000 rows
    // and a spacing of 8, the total is then taken as 1000 * 50 + 999 * 8 = 57992.
    RowMeasures& rowMeasures(const View& stack, const Environment& env, float width) {
        RowCache& cache = lazyCache(stack, env);
        const std::size_t count = stack.rowCount();
        RowMeasures& m = measuresAt(cache, width, count);
        if (m.estimate < 0) {
            float sum = 0;
            std::size_t measured = 0;
            // A screenful, and no more than that many rows however flat they are.
            while (measured < count && measured < kEstimateRows && sum < frame_.height) {
                sum += lazyRowHeight(cache, m, stack, env, measured);
                ++measured;
            }
            // A stack without rows gets 0, which avoids dividing by zero and still marks the
            // estimate as made.
            m.estimate = measured > 0 ? sum / static_cast<float>(measured) : 0;
        }
        if (m.topsStale) {
            const double spacing = stackSpacing(stack);
            // One entry more than there are rows, for the end of the last one.
            m.tops.resize(count + 1);
            // Summed in double because a float would lose the fractions of a point far down a long
            // stack.
            double y = 0;
            for (std::size_t i = 0; i < count; ++i) {
                m.tops[i] = y;
                // No spacing follows the last row, so the end is the bottom edge of that row.
                y += (m.heights[i] < 0 ? m.estimate : m.heights[i]) + (i + 1 < count ? spacing : 0);
            }
            m.tops[count] = y;
            m.topsStale = false;
        }
        return m;
    }

    // The window that scrolls the stack vertically, if any: the innermost
    // one drawn for that, not any that happens to overflow for a frame (a
    // sideways scroll view while its content's height changes).
    ImGuiWindow* verticalScroller() const { return scrollers_.empty() ? nullptr : scrollers_.back(); }

    // Where the row that was at the top of the view last frame is now: with
    // rows measured or the content replaced, the same row (by its data's
    // name, else its place) moves by the returned amount, which the scroll
    // position follows so that the row stays where the user left it.
    double anchorShift(const ScrollAnchor& anchor, const View& stack, const RowMeasures& m) {
        const auto& lazy = stack.node().lazyRows;
        const std::shared_ptr<const void> content = anchor.content.lock();
        const std::size_t count = stack.rowCount();
        std::optional<std::size_t> index;
        // Locking the weak pointer first makes the address comparison sound: while the old content
        // is held, its address cannot have been given to something else.
        const bool sameContent = content && content.get() == (lazy ? static_cast<const void*>(lazy.get()) : nullptr);
        if (sameContent || anchor.id.empty() || !lazy || !lazy->id) {
            // The rows are the same, or have no names to go by, so the place decides. A place past
            // the end of a shorter stack finds nothing.
            if (anchor.index < count) {
                index = anchor.index;
            }
        } else if (anchor.index < count && lazy->id(anchor.index) == anchor.id) {
            // The row has kept its place, which spares the search through all the names below.
            index = anchor.index;
        } else {
            for (std::size_t i = 0; i < count && !index; ++i) {
                if (lazy->id(i) == anchor.id) {
                    index = i;
                }
            }
        }
        // If two rows of 50 with a spacing of 8 were added above, a row last seen at 580 is now at
        // 696, and the shift is 116. A row that is gone gives 0 and leaves the scroll position
        // alone.
        return index ? m.tops[*index] - anchor.top : 0;
    }

    void drawLazyStack(const View& stack, const Environment& env, const Rect& r) {
        RowCache& cache = lazyCache(stack, env);
        RowMeasures& m = rowMeasures(stack, env, r.w);
        const std::size_t count = stack.rowCount();
        const float spacing = stackSpacing(stack);
        // Built from the id stack, so it stays the same when the tree is rebuilt and the anchor of
        // the last frame can be found.
        const ImGuiID key = ImGui::GetID("##lazy");
        ImGuiWindow* scroller = verticalScroller();
        float y0 = r.y;
        auto found = frame_.memory.anchors.find(key);
        if (found != frame_.memory.anchors.end() && scroller != nullptr) {
            const auto shift = static_cast<float>(anchorShift(found->second, stack, m));
            if (shift != 0) {
                // ImGui applies the new scroll position when the window next begins. The rows are
                // therefore moved by the same amount by hand for this frame, or they would jump
                // and come back.
                ImGui::SetScrollY(scroller, scroller->Scroll.y + shift);
                y0 -= shift;
            }
        }
        const ImVec2 clipMin = ImGui::GetWindowDrawList()->GetClipRectMin();
        const ImVec2 clipMax = ImGui::GetWindowDrawList()->GetClipRectMax();
        // The clip rectangle is on screen, while `tops` counts from the start of the stack;
        // subtracting y0 turns one into the other.
        const double visibleTop = clipMin.y - y0;
        const double from = visibleTop - kLazyMargin;
        const double to = clipMax.y - y0 + kLazyMargin;
        // The first row that ends below `from`.
        auto i = static_cast<std::size_t>(std::upper_bound(m.tops.begin() + 1, m.tops.end(), from) - (m.tops.begin() + 1));
        std::optional<ScrollAnchor> anchor;
        // From here y adds up real heights. If a row estimated at 50 turns out to be 80, the rows
        // after it are drawn 30 lower than `tops` says, and the next frame's rebuild makes that
        // permanent.
        double y = i < count ? m.tops[i] : 0;
        for (; i < count && y < to; ++i) {
            const float h = lazyRowHeight(cache, m, stack, env, i);
            const View& row = builtRow(cache, stack, i);
            // The first row that reaches below the visible top becomes the anchor. Rows drawn just
            // for the margin above it do not qualify.
            if (!anchor && y + h > visibleTop) {
                const auto& lazy = stack.node().lazyRows;
                anchor = ScrollAnchor{lazy ? std::weak_ptr<const void>(lazy) : std::weak_ptr<const void>(),
                                      lazy && lazy->id ? lazy->id(i) : std::string(), i, y, frame_.memory.frame};
            }
            // Measured for its width, which the cache does not keep per row; the height used is
            // the cached one.
            const Size s = measure(row, env, r.w);
            const float w = std::min(s.w, r.w);
            float x = r.x;
            if (stack.node().horizontalAlignment == HorizontalAlignment::center) {
                x += (r.w - w) / 2;
            } else if (stack.node().horizontalAlignment == HorizontalAlignment::trailing) {
                x += r.w - w;
            }
            drawChild(i, row, env, {x, y0 + static_cast<float>(y), w, h});
            y += h + spacing;
        }
        if (anchor) {
            frame_.memory.anchors[key] = std::move(*anchor);
        } else {
            frame_.memory.anchors.erase(key);
        }
    }

    void drawScrollView(const View& view, const Environment& env, const Rect& r) {
        const auto& node = view.node();
        if (node.children.empty()) {
            return;
        }
        const View& content = node.children.front();
        const bool horizontal = hasEdge(static_cast<Edge>(node.axes), static_cast<Edge>(Axis::horizontal));
        const bool vertical = (static_cast<unsigned>(node.axes) & static_cast<unsigned>(Axis::vertical)) != 0;
        // Content narrower than the view is widened to fill it, and wider content keeps its
        // natural width and scrolls.
        const float contentWidth = horizontal ? std::max(r.w, measure(content, env, kInfinity).w) : r.w;
        const Size size = measure(content, env, contentWidth);
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoBackground;
        if (horizontal) {
            flags |= ImGuiWindowFlags_HorizontalScrollbar;
        }
        if (!node.showsIndicators) {
            flags |= ImGuiWindowFlags_NoScrollbar;
        }
        // A scroll view inside a vertical one takes its content's height.
        const float height = vertical ? r.h : std::min(r.h, size.h + (node.showsIndicators ? kScrollbarRoom : 0));
        // ImGui places a child window at the cursor, so the cursor has to be set before
        // BeginChild.
        ImGui::SetCursorScreenPos({r.x, r.y});
        ImGui::PushID("scroll");
        ImGui::BeginChild("##scroll", {r.w, height}, false, flags);
        // A view that scrolls sideways is not registered, so lazy stacks inside it still follow
        // the vertical scroller around it.
        if (vertical) {
            beginVerticalScroll(ImGui::GetCurrentWindow());
        }
        // Read inside the child window, this position already includes the scroll offset: the
        // further the user scrolls, the higher the content starts.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        draw(content, env, {start.x, start.y, contentWidth, size.h});
        ImGui::SetCursorScreenPos(start);
        // Shapes put on the draw list do not count towards ImGui's idea of the content size. A
        // blank item as large as the content tells the window how far it can scroll.
        ImGui::Dummy({contentWidth, size.h});
        if (vertical) {
            endVerticalScroll();
        }
        ImGui::EndChild();
        ImGui::PopID();
    }

    // Rows of a list or form: the children of its sections, with an inline
    // picker's options as rows of their own.
    struct Row {
        // For an option row this is the picker itself, which all its options' rows share.
        View view;
        std::optional<std::size_t> option;  // a picker's option
    };
    struct Group {
        std::optional<View> header;
        std::vector<Row> rows;
    };

    // Rows outside any section gather into a group of their own that ends at the next section.
    // Children A, a section of B and C, then D give three groups: A, then B and C, then D.
    std::vector<Group> groups(const View& list) const {
        std::vector<Group> out;
        Group loose;
        const auto addRows = [](Group& g, const ViewList& children) {
            for (const auto& child : children) {
                if (child.kind() == View::Kind::picker) {
                    for (std::size_t i = 0; i < child.node().options.size(); ++i) {
                        g.rows.push_back({child, i});
                    }
                } else if (child.kind() == View::Kind::group) {
                    // A group is opened one level deep: a picker directly inside it stays a single
                    // row.
                    for (const auto& inner : child.node().children) {
                        g.rows.push_back({inner, std::nullopt});
                    }
                } else {
                    g.rows.push_back({child, std::nullopt});
                }
            }
        };
        for (const auto& child : list.node().children) {
            if (child.kind() == View::Kind::section) {
                if (!loose.rows.empty()) {
                    out.push_back(std::move(loose));
                    // The moved-from group is given a fresh value before it collects rows again.
                    loose = {};
                }
                Group g;
                if (child.node().header) {
                    g.header = *child.node().header;
                }
                addRows(g, child.node().children);
                // A section is kept even without rows, so its header still shows.
                out.push_back(std::move(g));
            } else {
                addRows(loose, {child});
            }
        }
        if (!loose.rows.empty()) {
            out.push_back(std::move(loose));
        }
        return out;
    }

    // Plain lists run edge to edge, without the margins, cards and gaps of the grouped style,
    // which is what a list without this modifier gets.
    bool plainStyle(const View& list) const {
        const auto* style = list.modifier<modifier::ListStyleChoice>();
        return style != nullptr && style->style == ListStyle::plain;
    }

    // 16 points on each side, and another 20 for the chevron of a link. A link on a card 343 wide
    // has 291 for its content.
    float rowContentWidth(float cardWidth, const Row& row) const {
        return cardWidth - 32 - (row.view.kind() == View::Kind::navigationLink ? 20 : 0);
    }

    // Content gets 11 points above and below but a row is at least 44 high: a text of 20 gives 44,
    // one of 40 gives 62. Option rows are fixed at 44, as drawOptionRow expects.
    float rowHeight(const Row& row, const Environment& env, float cardWidth) {
        if (row.option) {
            return 44;
        }
        const Size s = measure(row.view, env, rowContentWidth(cardWidth, row));
        return std::max(44.0f, s.h + 22);
    }

    // The heights of a list's rows, all groups in order: measured once per
    // list, font and width, so that a long list costs only its visible rows
    // a frame.
    const std::vector<float>& listRowHeights(const View& list, const Environment& env, float cardWidth,
                                             const std::vector<Group>& all) {
        // The list itself is the owner, so a rebuilt list is measured again.
        RowCache& cache = rowCache(std::shared_ptr<const void>(list.handle().lock()), env);
        std::size_t count = 0;
        for (const auto& g : all) {
            count += g.rows.size();
        }
        RowMeasures& m = measuresAt(cache, cardWidth, count);
        if (m.estimate < 0) {
            std::size_t i = 0;
            for (const auto& g : all) {
                for (const auto& row : g.rows) {
                    // Heights go into one flat array across all groups. Readers have to count
                    // through the groups in the same order to find theirs.
                    m.heights[i++] = rowHeight(row, env, cardWidth);
                }
            }
            // Lists make no estimates; a value of 0 just stops the heights from being measured
            // again.
            m.estimate = 0;
        }
        return m.heights;
    }

    // Adds up the same margins that drawList applies, and the two must stay in step. A grouped
    // list with one section of three rows of 44 and no header takes 18 + 132 + 24 = 174.
    float listHeight(const View& list, const Environment& env, float width) {
        const bool plain = plainStyle(list);
        const float cardWidth = plain ? width : width - 32;
        const auto all = groups(list);
        const auto& heights = listRowHeights(list, env, cardWidth, all);
        float h = 0;
        std::size_t next = 0;
        for (const auto& g : all) {
            h += plain ? 0 : 18;
            if (g.header) {
                h += measure(*g.header, env, cardWidth - 32).h + (plain ? 12 : 8);
            }
            for (std::size_t i = 0; i < g.rows.size(); ++i) {
                h += heights[next++];
            }
        }
        return h + 24;
    }

    void drawPickerRows(const View& picker, const Environment& env, const Rect& r, bool) {
        const auto& options = picker.node().options;
        for (std::size_t i = 0; i < options.size(); ++i) {
            // 44 points per option, matching the height measureContent reports for a picker.
            const Rect row{r.x, r.y + 44 * static_cast<float>(i), r.w, 44};
            drawOptionRow(picker, i, env, row, 0);
        }
    }

    // `inset` is 16 on a list's card and 0 for a picker standing alone.
    void drawOptionRow(const View& picker, std::size_t index, const Environment& env, const Rect& row, float inset) {
        const Painter p = painter();
        const auto& option = picker.node().options[index];
        bool pressed = false;
        // The rows of one picker share an id, so the option's index keeps their clicks apart.
        if (frame_.button(node_id(picker), static_cast<int>(index), row, option.label().labelText(), &pressed) && !env.disabled) {
            frame_.later([picker, index] { picker.select(index); });
        }
        if (pressed) {
            p.fill(row, color(UIColor::systemGray().withAlphaComponent(0.2)));
        }
        const View label = option.label();
        // 30 points are kept free at the trailing end for the checkmark, selected or not, so a
        // label does not wrap differently once chosen.
        const Size s = measure(label, env, row.w - 2 * inset - 30);
        draw(label, env, {row.x + inset, row.y + (row.h - s.h) / 2, s.w, s.h});
        if (option.isSelected && option.isSelected()) {
            p.checkmark({row.maxX() - inset - 8, row.y + row.h / 2}, 14, color(tint()));
        }
    }

    void drawList(const View& list, const Environment& env, const Rect& r) {
        const bool plain = plainStyle(list);
        const Painter outer = painter();
        // Painted on the outer window before the child begins, so the background stays put while
        // the rows scroll over it.
        outer.fill(r, color(plain ? UIColor::systemBackground() : UIColor::systemGroupedBackground()));
        ImGui::SetCursorScreenPos({r.x, r.y});
        ImGui::PushID("list");
        ImGui::BeginChild("##list", {r.w, r.h}, false, ImGuiWindowFlags_NoBackground);
        beginVerticalScroll(ImGui::GetCurrentWindow());
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // A painter keeps the draw list of the window that was current when it was made. The rows
        // need this new one, which clips and layers with the child window.
        const Painter p = painter();
        const float cardX = start.x + (plain ? 0 : 16);
        const float cardWidth = plain ? r.w : r.w - 32;
        float y = start.y;
        const auto all = groups(list);
        const auto& measured = listRowHeights(list, env, cardWidth, all);
        std::size_t next = 0;
        // In screen coordinates, like y below, with a margin beyond each edge.
        const float visibleFrom = ImGui::GetWindowDrawList()->GetClipRectMin().y - kLazyMargin;
        const float visibleTo = ImGui::GetWindowDrawList()->GetClipRectMax().y + kLazyMargin;
        for (std::size_t gi = 0; gi < all.size(); ++gi) {
            const Group& g = all[gi];
            // Row indexes start again in each group, so the group's index is needed to tell their
            // ids apart.
            ImGui::PushID(static_cast<int>(gi));
            y += plain ? 0 : 18;
            if (g.header) {
                Environment headerEnv = env;
                if (!plain && !headerEnv.foregroundColor) {
                    headerEnv.foregroundColor = Color::secondary();
                }
                // Measured under an environment that differs from listHeight's in colour alone, so
                // both get the same height.
                const Size s = measure(*g.header, headerEnv, cardWidth - 32);
                if (plain) {
                    p.fill({start.x, y, r.w, s.h + 12}, color(UIColor::secondarySystemBackground()));
                }
                draw(*g.header, headerEnv, {cardX + 16, y + (plain ? 6 : 0), s.w, s.h});
                y += s.h + (plain ? 12 : 8);
            }
            // Points at this group's part of the flat array. An empty last group would index past
            // its end, hence the null.
            const float* heights = g.rows.empty() ? nullptr : &measured[next];
            next += g.rows.size();
            // Added up first because the card goes beneath all its rows and has to be painted
            // before them.
            float total = 0;
            for (std::size_t i = 0; i < g.rows.size(); ++i) {
                total += heights[i];
            }
            if (!g.rows.empty() && !plain) {
                p.fill({cardX, y, cardWidth, total}, color(UIColor::secondarySystemGroupedBackground()), 10);
            }
            for (std::size_t i = 0; i < g.rows.size(); ++i) {
                const Row& row = g.rows[i];
                const float h = heights[i];
                // A row out of view is skipped but still moves y on, so the rows after it and the
                // total height come out right.
                if (y + h < visibleFrom || y > visibleTo) {
                    y += h;
                    continue;
                }
                const Rect rowRect{cardX, y, cardWidth, h};
                ImGui::PushID(static_cast<int>(i));
                if (row.option) {
                    // An option row does not go through draw on the picker, so the picker's own
                    // modifiers are applied to the environment here. drawRow does the same for
                    // itself and takes `env` as it is.
                    drawOptionRow(row.view, *row.option, row.view.environment(env), rowRect, 16);
                } else {
                    drawRow(row, env, rowRect);
                }
                ImGui::PopID();
                if (i + 1 < g.rows.size()) {
                    // Separators go between rows, not after the last, and start in line with the
                    // row's content.
                    p.line({rowRect.x + 16, y + h - 0.5f}, {rowRect.maxX(), y + h - 0.5f}, color(UIColor::separator()));
                }
                y += h;
            }
            ImGui::PopID();
        }
        y += 24;
        ImGui::SetCursorScreenPos({start.x, y});
        // A small item at the very bottom stretches the scroll range over the whole list,
        // including the rows that were skipped.
        ImGui::Dummy({1, 1});
        endVerticalScroll();
        ImGui::EndChild();
        ImGui::PopID();
    }

    void drawRow(const Row& row, const Environment& env, const Rect& rowRect) {
        const Painter p = painter();
        const View& view = row.view;
        // For the parts drawn below without going through draw on the view. measure and draw take
        // `env` instead, since they apply the view's modifiers themselves.
        const Environment rowEnv = view.environment(env);
        const float contentWidth = rowContentWidth(rowRect.w, row);
        const Size s = measure(view, env, contentWidth);
        const Rect content{rowRect.x + 16, rowRect.y + (rowRect.h - s.h) / 2, contentWidth, s.h};
        if (view.kind() == View::Kind::navigationLink) {
            bool pressed = false;
            // The whole row is the hit area. The link's label is then drawn directly rather than
            // through drawContent, which would put a second hit area over it.
            if (frame_.button(node_id(view), 1, rowRect, view.labelText(), &pressed) && !rowEnv.disabled) {
                std::weak_ptr<uikit::UIViewController> weak = host_.weak_from_this();
                frame_.later([view, weak] {
                    if (auto h = weak.lock()) {
                        UIHostingController::followLink(view, *h);
                    }
                });
            }
            if (pressed) {
                p.fill(rowRect, color(UIColor::systemGray().withAlphaComponent(0.2)));
            }
            if (!view.node().children.empty()) {
                draw(view.node().children.front(), rowEnv, {content.x, content.y, std::min(s.w, contentWidth), s.h});
            }
            // Sits in the 20 points that rowContentWidth keeps free for links.
            p.chevron({rowRect.maxX() - 18, rowRect.y + rowRect.h / 2}, 12, color(UIColor::systemGray().withAlphaComponent(0.7)));
            return;
        }
        if (view.kind() == View::Kind::button) {
            // A button row answers anywhere in the row.
            bool pressed = false;
            if (frame_.button(node_id(view), 1, rowRect, view.labelText(), &pressed) && !rowEnv.disabled) {
                frame_.later([view] { view.tap(); });
            }
            if (pressed && !rowEnv.disabled) {
                p.fill(rowRect, color(UIColor::systemGray().withAlphaComponent(0.2)));
            }
            Environment labelEnv = rowEnv;
            // A disabled button is left without a colour here, as colorOf turns it grey in any
            // case.
            if (!labelEnv.foregroundColor && !labelEnv.disabled) {
                labelEnv.foregroundColor =
                    Color::fromUIColor(view.node().role == ButtonRole::destructive ? UIColor::systemRed() : tint());
            }
            // A button without a label gets an empty view, which takes no room and draws nothing.
            const View label = view.node().children.empty() ? View() : view.node().children.front();
            // The button's own frame (a stretched, centred label) still applies.
            drawLabelWithFrames(view, label, labelEnv, content);
            return;
        }
        // A toggle gets the full width so that its switch reaches the trailing edge; other content
        // keeps its own width and starts at the leading side.
        draw(view, env, {content.x, content.y, view.kind() == View::Kind::toggle ? contentWidth : std::min(s.w, contentWidth), s.h});
    }

    // A button row skips the button's own modifiers, so the effect of its width frame is worked
    // out here: a label 80 wide, centred in a frame that fills 300, starts 110 in.
    void drawLabelWithFrames(const View& button, const View& label, const Environment& env, const Rect& r) {
        const Flexibility flex = flexibility(button);
        const modifier::Frame* f = flex.widthFrame;
        const Size s = measure(label, env, r.w);
        float x = r.x;
        if (flex.fillsWidth) {
            // `f` is not null here: without a deciding frame just a spacer fills the width, and
            // this view is a button.
            if (f->alignment.horizontal == HorizontalAlignment::center) {
                x += (r.w - s.w) / 2;
            } else if (f->alignment.horizontal == HorizontalAlignment::trailing) {
                x += r.w - s.w;
            }
        }
        draw(label, env, {x, r.y + (r.h - s.h) / 2, std::min(s.w, r.w), s.h});
    }

    FrameContext& frame_;
    uikit::UIViewController& host_;
    // The windows being drawn that scroll vertically, innermost last. The pointers are good for
    // the frame in which they were pushed.
    std::vector<ImGuiWindow*> scrollers_;
};

}  // namespace

std::shared_ptr<LayoutMemory> makeLayoutMemory() { return std::make_shared<LayoutMemory>(); }

void endFrame(LayoutMemory& memory) {
    // A stack not drawn in this frame is off screen: its rows are measured
    // again when it comes back, with whatever content it has then.
    for (auto it = memory.caches.begin(); it != memory.caches.end();) {
        RowCache& cache = it->second;
        // A cache whose owner is gone is dropped even if it was used in this frame, since its
        // address could come to mean other content.
        if (cache.usedInFrame != memory.frame || cache.owner.expired()) {
            it = memory.caches.erase(it);
            continue;
        }
        // Rows that scrolled away are released, but their heights stay, so coming back to them
        // means building them again without disturbing the positions.
        std::erase_if(cache.built, [&](const auto& row) { return row.second.second != memory.frame; });
        ++it;
    }
    std::erase_if(memory.anchors, [&](const auto& entry) { return entry.second.usedInFrame != memory.frame; });
    // Comes last, because the comparisons above need the number of the frame just drawn.
    ++memory.frame;
}

// The layout object lives for this one call; what has to last is in the frame's memory.
void drawSwiftUI(FrameContext& frame, const View& tree, uikit::UIViewController& host, const Rect& r) {
    SwiftUILayout layout(frame, host);
    const auto kind = tree.kind();
    // These kinds open a scrolling window of their own and get the whole of `r`. Wrapping them in
    // another would nest two scrollers.
    if (kind == View::Kind::list || kind == View::Kind::form || kind == View::Kind::scrollView) {
        layout.draw(tree, {}, r);
        return;
    }
    // Other roots sit at the top of the screen, as in a navigation stack.
    ImGui::SetCursorScreenPos({r.x, r.y});
    // ImGui keeps a window's scroll position under its id, so including the controller's address
    // gives each screen its own.
    ImGui::PushID(&host);
    ImGui::BeginChild("##screen", {r.w, r.h}, false, ImGuiWindowFlags_NoBackground);
    layout.beginVerticalScroll(ImGui::GetCurrentWindow());
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float height = layout.measure(tree, {}, r.w).h;
    layout.draw(tree, {}, {start.x, start.y, r.w, std::max(height, 0.0f)});
    layout.endVerticalScroll();
    ImGui::SetCursorScreenPos(start);
    // Reserves the measured height so that a screen taller than `r` can scroll.
    ImGui::Dummy({r.w, height});
    ImGui::EndChild();
    ImGui::PopID();
}

void drawSwiftUIAlert(FrameContext& frame, const modifier::Alert& alert, const View& keep) {
    const Painter p = frame.painter();
    p.fill({0, 0, frame.width, frame.height}, IM_COL32(0, 0, 0, 50));
    const float width = 270;
    const float textWidth = width - 32;
    const uikit::UIFont titleFont = uikit::UIFont::systemFont(17, uikit::UIFont::Weight::semibold);
    const uikit::UIFont messageFont = uikit::UIFont::systemFont(13);
    const float titleHeight = p.measure(alert.title, titleFont, textWidth).y;
    const float messageHeight = alert.message ? p.measure(*alert.message, messageFont, textWidth).y : 0;
    // Exactly two buttons share one line; any other number is stacked, 44 points each.
    const bool sideBySide = alert.buttons.size() == 2;
    const float buttonsHeight = sideBySide ? 44 : 44 * static_cast<float>(alert.buttons.size());
    // 20 points above and below the text, and 4 between title and message. A title of 20 with a
    // message of 32 makes 96, and a single row of buttons brings the box to 140.
    const float textBlock = 20 + titleHeight + (messageHeight > 0 ? 4 + messageHeight : 0) + 20;
    const Rect box{(frame.width - width) / 2, (frame.height - textBlock - buttonsHeight) / 2, width, textBlock + buttonsHeight};
    p.fill(box, color(UIColor::rgba(0.95, 0.95, 0.95)), 14);
    p.text({box.x + 16, box.y + 20}, alert.title, titleFont, color(UIColor::label()), textWidth, 0.5f);
    if (alert.message) {
        p.text({box.x + 16, box.y + 24 + titleHeight}, *alert.message, messageFont, color(UIColor::label()), textWidth, 0.5f);
    }
    const float y = box.y + textBlock;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const View button = alert.buttons[i].resolved();
        const float bw = sideBySide ? width / 2 : width;
        // The two layouts step along different axes: side by side the x moves by half the width,
        // stacked the y moves by 44.
        const Rect b{box.x + (sideBySide ? bw * static_cast<float>(i) : 0), sideBySide ? y : y + 44 * static_cast<float>(i), bw, 44};
        p.line({b.x, b.y}, {b.maxX(), b.y}, color(UIColor::separator()));
        // A vertical line between the two buttons, drawn once, on the leading edge of the second.
        if (sideBySide && i == 1) {
            p.line({b.x, b.y}, {b.x, b.maxY()}, color(UIColor::separator()));
        }
        bool pressed = false;
        // The alert is rebuilt with its screen whenever that changes: its
        // place, not its address, names its buttons.
        static const char alertTag = 0;
        if (frame.button(&alertTag, static_cast<int>(i), b, button.labelText(), &pressed)) {
            // `alert` is captured by reference and is used after the drawing has ended, so it has
            // to live until then. `keep` is captured by value although the action does not use it,
            // just to hold on to what it refers to.
            frame.later([keep, &alert, i] { alert.tap(i); });
        }
        if (pressed) {
            p.fill(b, IM_COL32(0, 0, 0, 20));
        }
        const ButtonRole role = button.node().role;
        // The cancel button is set apart by its heavier weight, a destructive one by its red
        // colour below.
        const uikit::UIFont font =
            uikit::UIFont::systemFont(17, role == ButtonRole::cancel ? uikit::UIFont::Weight::semibold : uikit::UIFont::Weight::regular);
        const std::string label = button.labelText();
        // Measured on one line, since a button's label is centred by hand and not wrapped.
        const ImVec2 size = p.measure(label, font, 0);
        p.text({b.x + (b.w - size.x) / 2, b.y + (44 - size.y) / 2}, label,
               font, color(role == ButtonRole::destructive ? UIColor::systemRed() : tint()), 0);
    }
}

}  // namespace imguifrontend::detail
