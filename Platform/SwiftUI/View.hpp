#pragma once

#include "SwiftUI/Binding.hpp"
#include "SwiftUI/Color.hpp"
#include "SwiftUI/Font.hpp"
#include "UIKit/Geometry.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace swiftui {

using uikit::CGFloat;

class View;
using ViewList = std::vector<View>;

// Rows made from data when they come into view, as SwiftUI's ForEach inside
// a lazy stack: `count` rows, row i built by `make(i)`. `id(i)`, when given,
// names the data of row i, so that a scroll position can stay with its row
// when rows come or go above it; an empty name gives the row no identity.
struct LazyRows {
    std::size_t count = 0;
    std::function<View(std::size_t)> make;
    std::function<std::string(std::size_t)> id;
};

// What is inherited down a view tree: the font, colour and disabled state
// that apply to a node given its ancestors' modifiers.
struct Environment {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    bool disabled = false;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };
// Where content sits inside a larger frame.
struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// Edge sets for padding.
enum class Edge : unsigned { top = 1, leading = 2, bottom = 4, trailing = 8, horizontal = 10, vertical = 5, all = 15 };
// Scroll axes.
enum class Axis : unsigned { horizontal = 1, vertical = 2, both = 3 };
enum class ButtonRole { none, cancel, destructive };
enum class PickerStyle { automatic, inlineStyle, menu, segmented };
enum class ListStyle { automatic, plain, grouped, insetGrouped };
enum class TitleDisplayMode { automatic, inlineMode, large };
enum class ToolbarPlacement { automatic, leading, trailing };

constexpr CGFloat infinity = uikit::CGFloatInfinity;
// The platform's default padding.
constexpr CGFloat defaultPadding = 16;

namespace modifier {
struct Padding {
    Edge edges = Edge::all;
    CGFloat amount = defaultPadding;
};
// Any field left empty leaves that dimension to the content.
struct Frame {
    std::optional<CGFloat> width = std::nullopt;
    std::optional<CGFloat> height = std::nullopt;
    std::optional<CGFloat> minWidth = std::nullopt;
    std::optional<CGFloat> maxWidth = std::nullopt;
    std::optional<CGFloat> minHeight = std::nullopt;
    std::optional<CGFloat> maxHeight = std::nullopt;
    Alignment alignment = Alignment::center();
};
struct Background {
    Color color;
};
struct Border {
    Color color;
    CGFloat width = 1;
};
struct ForegroundColor {
    Color color;
};
struct FontChoice {
    Font font;
};
struct LineLimit {
    std::optional<int> lines;
};
struct MinimumScaleFactor {
    CGFloat factor = 1;
};
struct FixedSize {
    bool horizontal = true;
    bool vertical = true;
};
struct Disabled {
    bool disabled = true;
};
struct NavigationTitle {
    std::string title;
};
struct NavigationTitleDisplayMode {
    TitleDisplayMode mode;
};
struct ToolbarItem;
struct Toolbar {
    std::vector<ToolbarItem> items;
};
struct Alert;
struct OnAppear {
    std::function<void()> action;
};
struct OnDisappear {
    std::function<void()> action;
};
struct PickerStyleChoice {
    PickerStyle style;
};
struct LabelsHidden {};
struct ListStyleChoice {
    ListStyle style;
};
}  // namespace modifier

using Modifier =
    std::variant<modifier::Padding, modifier::Frame, modifier::Background, modifier::Border, modifier::ForegroundColor,
                 modifier::FontChoice, modifier::LineLimit, modifier::MinimumScaleFactor, modifier::FixedSize,
                 modifier::Disabled, modifier::NavigationTitle, modifier::NavigationTitleDisplayMode,
                 std::shared_ptr<const modifier::Toolbar>, std::shared_ptr<const modifier::Alert>, modifier::OnAppear,
                 modifier::OnDisappear, modifier::PickerStyleChoice, modifier::LabelsHidden, modifier::ListStyleChoice>;

// One node of a declarative view tree. Views are cheap handles to immutable
// nodes: a modifier returns a new handle with the modifier appended, sharing
// the children. Screens of the framework are classes with `View body() const`;
// a View made from one keeps the instance (and so its state) and calls body()
// whenever the tree is resolved, which a hosting controller does when what
// the screen reads has changed.
//
// Everything here is used on the main thread.
class View {
public:
    enum class Kind {
        empty,
        text,
        image,        // a system symbol: text holds its name
        button,       // children[0]: the label
        toggle,       // text: the title
        picker,       // text: the title; options
        progress,     // text: the label (may be empty)
        spacer,
        divider,
        vstack,
        hstack,
        zstack,
        lazyVStack,   // lazyRows, or children
        scrollView,   // children[0]: the content
        list,
        form,
        section,      // children: the rows; header, footer
        navigationLink,  // children[0]: the label; destination
        group,
        custom,       // a screen class; body() gives its content
    };

    struct PickerOption {
        View label() const;
        std::shared_ptr<const View> labelView;
        std::function<bool()> isSelected;
        std::function<void()> select;
    };

    struct Node {
        Kind kind = Kind::empty;
        std::string text;
        ViewList children;
        std::shared_ptr<const View> header;
        std::shared_ptr<const View> footer;
        HorizontalAlignment horizontalAlignment = HorizontalAlignment::center;
        VerticalAlignment verticalAlignment = VerticalAlignment::center;
        std::optional<CGFloat> spacing;  // none: the platform's default (8)
        Axis axes = Axis::vertical;
        bool showsIndicators = true;
        std::function<void()> action;  // button
        ButtonRole role = ButtonRole::none;
        std::optional<Binding<bool>> isOn;  // toggle
        std::vector<PickerOption> options;  // picker
        std::function<View()> destination;  // navigation link
        std::shared_ptr<const void> instance;  // custom
        std::optional<std::type_index> instanceType;
        std::function<View()> body;
        std::shared_ptr<const LazyRows> lazyRows;  // a lazy stack made from data
        std::vector<Modifier> modifiers;
    };

    View();
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // A screen class: anything with `View body() const`.
    template <typename Screen>
        requires(!std::same_as<std::decay_t<Screen>, View>) && requires(const Screen& s) {
            { s.body() } -> std::convertible_to<View>;
        }
    View(Screen screen) {  // NOLINT: implicit, as SwiftUI's `some View`
        auto instance = std::make_shared<const Screen>(std::move(screen));
        auto node = std::make_shared<Node>();
        node->kind = Kind::custom;
        node->instance = instance;
        node->instanceType = std::type_index(typeid(Screen));
        node->body = [instance] { return View(instance->body()); };
        node_ = std::move(node);
    }

    Kind kind() const { return node_->kind; }
    const Node& node() const { return *node_; }
    // The node's lifetime, for a front end that keeps measurements of a node
    // for as long as it is shown.
    std::weak_ptr<const Node> handle() const { return node_; }
    // The rows of a stack or a lazy stack: its children, or its lazy rows
    // built now (each resolved).
    std::size_t rowCount() const;
    View row(std::size_t index) const;
    // The screen instance of a custom view, when it is a `Screen`.
    template <typename Screen>
    const Screen* as() const {
        if (node_->kind != Kind::custom || node_->instanceType != std::type_index(typeid(Screen))) {
            return nullptr;
        }
        return static_cast<const Screen*>(node_->instance.get());
    }

    // Modifiers, in SwiftUI's names.
    View padding(CGFloat amount = defaultPadding) const { return padding(Edge::all, amount); }
    View padding(Edge edges, CGFloat amount = defaultPadding) const { return with(modifier::Padding{edges, amount}); }
    View frame(modifier::Frame frame) const { return with(std::move(frame)); }
    View frame(std::optional<CGFloat> width, std::optional<CGFloat> height, Alignment alignment = {}) const;
    View background(Color color) const { return with(modifier::Background{color}); }
    View border(Color color, CGFloat width = 1) const { return with(modifier::Border{color, width}); }
    View foregroundColor(Color color) const { return with(modifier::ForegroundColor{color}); }
    View font(Font font) const { return with(modifier::FontChoice{font}); }
    View lineLimit(std::optional<int> lines) const { return with(modifier::LineLimit{lines}); }
    View minimumScaleFactor(CGFloat factor) const { return with(modifier::MinimumScaleFactor{factor}); }
    View fixedSize(bool horizontal, bool vertical) const { return with(modifier::FixedSize{horizontal, vertical}); }
    View disabled(bool disabled) const { return with(modifier::Disabled{disabled}); }
    View navigationTitle(std::string title) const { return with(modifier::NavigationTitle{std::move(title)}); }
    View navigationBarTitleDisplayMode(TitleDisplayMode mode) const {
        return with(modifier::NavigationTitleDisplayMode{mode});
    }
    View toolbar(std::vector<modifier::ToolbarItem> items) const;
    // Presents an alert while `isPresented` is true. A tap on any of its
    // buttons sets it false, then runs the button's action.
    View alert(std::string title, Binding<bool> isPresented, ViewList buttons,
               std::optional<std::string> message = std::nullopt) const;
    View onAppear(std::function<void()> action) const { return with(modifier::OnAppear{std::move(action)}); }
    View onDisappear(std::function<void()> action) const { return with(modifier::OnDisappear{std::move(action)}); }
    View pickerStyle(PickerStyle style) const { return with(modifier::PickerStyleChoice{style}); }
    View labelsHidden() const { return with(modifier::LabelsHidden{}); }
    View listStyle(ListStyle style) const { return with(modifier::ListStyleChoice{style}); }

    // The innermost modifier of type M on this node (the first applied), if
    // any: the one that wins for the modifiers that act as environment
    // (line limit, scale factor, list style). Layouts read frames through the
    // whole chain instead.
    template <typename M>
    const M* modifier() const {
        for (const auto& m : node_->modifiers) {
            if (const auto* found = std::get_if<M>(&m)) {
                return found;
            }
        }
        return nullptr;
    }

    // The tree with every custom view replaced by its body, evaluated now.
    // Subtrees without custom views are shared, not copied; a lazy stack's
    // rows are resolved as they are built.
    View resolved() const;

    // The environment of this node given its parent's.
    using Environment = swiftui::Environment;
    Environment environment(const Environment& parent = Environment()) const;

    // Depth-first over the resolved tree (this node first, then children,
    // section headers before rows, a lazy stack's rows built one by one),
    // with each node's environment. Returning false from `visit` skips that
    // node's children.
    void walk(const std::function<bool(const View&, const Environment&)>& visit) const;
    // Every resolved node for which `match` holds, in walk order.
    ViewList findAll(const std::function<bool(const View&)>& match) const;
    // The texts of the resolved tree in walk order (Text nodes only).
    std::vector<std::string> texts() const;
    // The plain text of a label: its own text, or its texts joined by " ".
    std::string labelText() const;

    // User actions, as a click does them. Each returns false when the node
    // is not of that kind or is disabled (by itself or, from walk(), its
    // environment).
    bool tap(bool disabledByEnvironment = false) const;           // button
    bool setOn(bool on, bool disabledByEnvironment = false) const;  // toggle
    bool select(std::size_t option, bool disabledByEnvironment = false) const;  // picker
    // The destination a navigation link opens (resolved once per call).
    std::optional<View> linkDestination() const;

private:
    View with(Modifier modifier) const;

    std::shared_ptr<const Node> node_;
};

namespace modifier {
struct ToolbarItem {
    ToolbarPlacement placement = ToolbarPlacement::trailing;
    View content;
};
struct Alert {
    std::string title;
    Binding<bool> isPresented;
    ViewList buttons;
    std::optional<std::string> message;

    // The tap on button `index`: sets isPresented false, then runs it.
    bool tap(std::size_t index) const;
};
}  // namespace modifier

// The views.
View EmptyView();
View Text(std::string text);
View Image(std::string systemName);
View Button(std::string title, std::function<void()> action, ButtonRole role = ButtonRole::none);
View Button(View label, std::function<void()> action, ButtonRole role = ButtonRole::none);
View Toggle(std::string title, Binding<bool> isOn);
View ProgressView(std::string label = {});
View Spacer();
View Divider();
View VStack(ViewList children, HorizontalAlignment alignment = HorizontalAlignment::center,
            std::optional<CGFloat> spacing = std::nullopt);
View HStack(ViewList children, VerticalAlignment alignment = VerticalAlignment::center,
            std::optional<CGFloat> spacing = std::nullopt);
View ZStack(ViewList children);
View LazyVStack(ViewList children, HorizontalAlignment alignment = HorizontalAlignment::center,
                std::optional<CGFloat> spacing = std::nullopt);
// A lazy stack of rows made from data: only the rows in view are built,
// measured and drawn.
View LazyVStack(LazyRows rows, HorizontalAlignment alignment = HorizontalAlignment::center,
                std::optional<CGFloat> spacing = std::nullopt);
View ScrollView(View content, Axis axes = Axis::vertical, bool showsIndicators = true);
View List(ViewList rows);
View Form(ViewList sections);
View Section(ViewList rows, std::optional<View> header = std::nullopt, std::optional<View> footer = std::nullopt);
View Group(ViewList children);
// `destination` is built when the link is followed, not before.
View NavigationLink(View label, std::function<View()> destination);

// A picker over `options` (value, row label); choosing a row sets `selection`.
template <typename T>
View Picker(std::string title, Binding<T> selection, std::vector<std::pair<T, View>> options) {
    auto node = std::make_shared<View::Node>();
    node->kind = View::Kind::picker;
    node->text = std::move(title);
    for (auto& [value, label] : options) {
        View::PickerOption option;
        option.labelView = std::make_shared<const View>(std::move(label));
        // Captured by a copy of its own: clang 14 cannot capture a structured binding.
        option.isSelected = [selection, value = value] { return selection.get() == value; };
        option.select = [selection, value = value] { selection.set(value); };
        node->options.push_back(std::move(option));
    }
    return View(std::move(node));
}

}  // namespace swiftui
