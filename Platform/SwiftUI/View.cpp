/*
 * Implements views as values over shared nodes: the factory functions build a node of the wanted
 * kind, and a modifier is added to a copy, so views already handed out do not change. resolved()
 * replaces custom views by the content of their bodies. walk() goes through the resolved tree,
 * giving each view its inherited environment, and the searches and label texts build on it. View's
 * own acting methods check kind and disabled state before they run a closure or write a binding.
 * Lazy rows, link destinations, toolbar items and alert buttons stay unresolved until they are
 * used.
 */
#include "SwiftUI/View.hpp"

namespace swiftui {
namespace {

std::shared_ptr<View::Node> make(View::Kind kind) {
    auto node = std::make_shared<View::Node>();
    node->kind = kind;
    return node;
}

View stack(View::Kind kind, ViewList children, std::optional<CGFloat> spacing) {
    auto node = make(kind);
    node->children = std::move(children);
    node->spacing = spacing;
    return View(std::move(node));
}

// One true is enough, whatever the order: disabled true followed by disabled false still counts as
// disabled. Ancestors are unknown here, so callers pass their state in separately.
bool ownDisabled(const View& view) {
    bool disabled = false;
    for (const auto& m : view.node().modifiers) {
        if (const auto* d = std::get_if<modifier::Disabled>(&m)) {
            disabled = disabled || d->disabled;
        }
    }
    return disabled;
}

}  // namespace

// Even an empty view has a node, which lets the other members use node_ without a null check.
View::View() : node_(make(Kind::empty)) {}

View View::PickerOption::label() const { return labelView ? *labelView : View(); }

// The copy is shallow: children are views that share their nodes, so a modifier on a big tree
// copies one node. Appending makes the last modifier in the list the outermost, an order that
// environment() and resolved() rely on.
View View::with(Modifier m) const {
    auto node = std::make_shared<Node>(*node_);
    node->modifiers.push_back(std::move(m));
    return View(std::move(node));
}

View View::frame(std::optional<CGFloat> width, std::optional<CGFloat> height, Alignment alignment) const {
    modifier::Frame f;
    f.width = width;
    f.height = height;
    f.alignment = alignment;
    return with(f);
}

View View::toolbar(std::vector<modifier::ToolbarItem> items) const {
    return with(std::make_shared<const modifier::Toolbar>(modifier::Toolbar{std::move(items)}));
}

View View::alert(std::string title, Binding<bool> isPresented, ViewList buttons,
                 std::optional<std::string> message) const {
    // Held by shared pointer, so copies of the node refer to the same alert, and its address stays
    // valid while one of them lives.
    return with(std::make_shared<const modifier::Alert>(
        modifier::Alert{std::move(title), std::move(isPresented), std::move(buttons), std::move(message)}));
}

// Returns a tree in which custom views are replaced by their content, recursively. A view with
// nothing to replace comes back with the same node, and the comparisons below use that identity to
// detect a change.
View View::resolved() const {
    if (node_->kind == Kind::custom) {
        // A body may itself return a custom view, hence the nested call. A custom view without a
        // body becomes an empty view.
        View content = node_->body ? node_->body().resolved() : View();
        if (node_->modifiers.empty()) {
            return content;
        }
        // Modifiers on the screen apply around its content.
        auto node = std::make_shared<Node>(content.node());
        // Appended after the content's own, so they count as outer. Content with a font and a
        // screen with a different one gives the list content font, screen font, and the content's
        // font wins in environment().
        node->modifiers.insert(node->modifiers.end(), node_->modifiers.begin(), node_->modifiers.end());
        return View(std::move(node));
    }
    // Copied only once something inside changed: a big tree without screens
    // in it resolves to itself.
    std::shared_ptr<Node> copy;
    // Makes at most one copy per node. In a stack of three texts and one screen, the stack's node
    // is copied once and only the screen's slot is replaced; the texts keep their nodes.
    const auto writable = [&]() -> Node& {
        if (!copy) {
            copy = std::make_shared<Node>(*node_);
        }
        return *copy;
    };
    for (std::size_t i = 0; i < node_->children.size(); ++i) {
        View r = node_->children[i].resolved();
        if (r.node_ != node_->children[i].node_) {
            writable().children[i] = std::move(r);
        }
    }
    if (node_->header) {
        View r = node_->header->resolved();
        if (r.node_ != node_->header->node_) {
            writable().header = std::make_shared<const View>(std::move(r));
        }
    }
    if (node_->footer) {
        View r = node_->footer->resolved();
        if (r.node_ != node_->footer->node_) {
            writable().footer = std::make_shared<const View>(std::move(r));
        }
    }
    for (std::size_t i = 0; i < node_->options.size(); ++i) {
        if (const auto& label = node_->options[i].labelView) {
            View r = label->resolved();
            if (r.node_ != label->node_) {
                writable().options[i].labelView = std::make_shared<const View>(std::move(r));
            }
        }
    }
    // Lazy rows and link destinations were not touched: row() resolves a row when it is asked for,
    // and a destination is resolved by whoever shows it.
    return copy ? View(std::move(copy)) : *this;
}

std::size_t View::rowCount() const {
    return node_->lazyRows ? node_->lazyRows->count : node_->children.size();
}

// A lazy row is built anew at each call, and the index goes to the maker as given. A stored child
// is returned as it is, and an index past the end throws std::out_of_range.
View View::row(std::size_t index) const {
    if (node_->lazyRows) {
        return node_->lazyRows->make ? node_->lazyRows->make(index).resolved() : View();
    }
    return node_->children.at(index);
}

View::Environment View::environment(const Environment& parent) const {
    Environment env = parent;
    // Modifiers apply from the outermost (last) in; the innermost font and
    // colour win, as in SwiftUI.
    for (auto it = node_->modifiers.rbegin(); it != node_->modifiers.rend(); ++it) {
        // Running backwards, each find overwrites the one before. With fonts applied in the order
        // title, body, the loop sets body and then title, so title stays.
        if (const auto* f = std::get_if<modifier::FontChoice>(&*it)) {
            env.font = f->font;
        } else if (const auto* c = std::get_if<modifier::ForegroundColor>(&*it)) {
            env.foregroundColor = c->color;
        } else if (const auto* d = std::get_if<modifier::Disabled>(&*it)) {
            // Disabling only accumulates: a view inside a disabled parent cannot enable itself
            // again.
            env.disabled = env.disabled || d->disabled;
        }
    }
    return env;
}

// Visits depth first, each view before its contents, in the order header, children, lazy rows,
// options, footer. A false from the visitor skips that view's contents but does not end the walk,
// so a search must also ignore further matches itself. Link destinations are not entered.
void View::walk(const std::function<bool(const View&, const Environment&)>& visit) const {
    const std::function<void(const View&, const Environment&)> step = [&](const View& view, const Environment& parent) {
        // The view's own modifiers are included, so the visitor sees the environment as it applies
        // to the view itself.
        const Environment env = view.environment(parent);
        if (!visit(view, env)) {
            return;
        }
        if (view.node_->header) {
            step(*view.node_->header, env);
        }
        for (const auto& child : view.node_->children) {
            step(child, env);
        }
        if (const auto& lazy = view.node_->lazyRows) {
            // Builds every row: a stack of 10,000 rows calls its maker 10,000 times. Visitors that
            // run often return false at a lazy stack to avoid this.
            for (std::size_t i = 0; i < lazy->count; ++i) {
                step(view.row(i), env);
            }
        }
        for (const auto& option : view.node_->options) {
            step(option.label(), env);
        }
        if (view.node_->footer) {
            step(*view.node_->footer, env);
        }
    };
    // The temporary owns the root for the whole walk, so a visitor may run an action that replaces
    // the tree its caller holds.
    step(resolved(), {});
}

// Tests this view too and builds lazy rows on the way. The results share their nodes with the
// resolved tree and no longer carry the inherited environment.
ViewList View::findAll(const std::function<bool(const View&)>& match) const {
    ViewList found;
    walk([&](const View& view, const Environment&) {
        if (match(view)) {
            found.push_back(view);
        }
        return true;
    });
    return found;
}

std::vector<std::string> View::texts() const {
    std::vector<std::string> result;
    walk([&](const View& view, const Environment&) {
        // Image nodes use the same field for the symbol name, and toggles and progress views for
        // their title, so the kind decides what counts as text.
        if (view.kind() == Kind::text) {
            result.push_back(view.node().text);
        }
        return true;
    });
    return result;
}

// The text by which the find-and-act helpers recognise an element. Toggle and progress keep their
// title in the node itself; other kinds join the texts inside them, so a label with a symbol and
// the texts "Save" and "All" gives "Save All", and a symbol alone gives an empty string.
std::string View::labelText() const {
    if (node_->kind == Kind::text || node_->kind == Kind::toggle || node_->kind == Kind::progress) {
        return node_->text;
    }
    std::string joined;
    for (const auto& text : texts()) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += text;
    }
    return joined;
}

// True means the tap was accepted, also for a button without an action.
bool View::tap(bool disabledByEnvironment) const {
    if (node_->kind != Kind::button || disabledByEnvironment || ownDisabled(*this)) {
        return false;
    }
    if (node_->action) {
        // Called through a copy, because the action may release the node that holds the original
        // while it is still running.
        auto action = node_->action;
        action();
    }
    return true;
}

// The value is written even if it equals the present one.
bool View::setOn(bool on, bool disabledByEnvironment) const {
    if (node_->kind != Kind::toggle || !node_->isOn || disabledByEnvironment || ownDisabled(*this)) {
        return false;
    }
    node_->isOn->set(on);
    return true;
}

bool View::select(std::size_t option, bool disabledByEnvironment) const {
    // The index is checked before the option is read; one past the end is refused like a disabled
    // picker.
    if (node_->kind != Kind::picker || option >= node_->options.size() || disabledByEnvironment ||
        ownDisabled(*this)) {
        return false;
    }
    auto choose = node_->options[option].select;
    choose();
    return true;
}

// The closure runs at each call, so each opening gets a newly built destination, not yet resolved.
std::optional<View> View::linkDestination() const {
    if (node_->kind != Kind::navigationLink || !node_->destination || ownDisabled(*this)) {
        return std::nullopt;
    }
    return node_->destination();
}

bool modifier::Alert::tap(std::size_t index) const {
    if (index >= buttons.size()) {
        return false;
    }
    // The button is taken out before the binding is written: the write may lead to the alert's
    // tree being replaced, and from then on only this local copy is used.
    const View button = buttons[index].resolved();
    // Cleared before the action, so an action that sets the same binding to true again, to present
    // a further alert, is not undone.
    isPresented.set(false);
    if (button.node().action) {
        auto action = button.node().action;
        action();
    }
    return true;
}

View EmptyView() { return View(); }

View Text(std::string text) {
    auto node = make(View::Kind::text);
    node->text = std::move(text);
    return View(std::move(node));
}

View Image(std::string systemName) {
    auto node = make(View::Kind::image);
    node->text = std::move(systemName);
    return View(std::move(node));
}

View Button(std::string title, std::function<void()> action, ButtonRole role) {
    // The title becomes a text child, so a button's label is its first child whichever overload
    // made it.
    return Button(Text(std::move(title)), std::move(action), role);
}

View Button(View label, std::function<void()> action, ButtonRole role) {
    auto node = make(View::Kind::button);
    node->children.push_back(std::move(label));
    node->action = std::move(action);
    node->role = role;
    return View(std::move(node));
}

View Toggle(std::string title, Binding<bool> isOn) {
    auto node = make(View::Kind::toggle);
    node->text = std::move(title);
    // Setting the toggle writes through this binding; the node itself keeps no on or off value.
    node->isOn = std::move(isOn);
    return View(std::move(node));
}

View ProgressView(std::string label) {
    auto node = make(View::Kind::progress);
    node->text = std::move(label);
    return View(std::move(node));
}

View Spacer() { return View(make(View::Kind::spacer)); }

View Divider() { return View(make(View::Kind::divider)); }

View VStack(ViewList children, HorizontalAlignment alignment, std::optional<CGFloat> spacing) {
    auto node = make(View::Kind::vstack);
    node->children = std::move(children);
    node->horizontalAlignment = alignment;
    node->spacing = spacing;
    return View(std::move(node));
}

View HStack(ViewList children, VerticalAlignment alignment, std::optional<CGFloat> spacing) {
    auto node = make(View::Kind::hstack);
    node->children = std::move(children);
    node->verticalAlignment = alignment;
    node->spacing = spacing;
    return View(std::move(node));
}

View ZStack(ViewList children) { return stack(View::Kind::zstack, std::move(children), std::nullopt); }

View LazyVStack(ViewList children, HorizontalAlignment alignment, std::optional<CGFloat> spacing) {
    // These rows exist already, but the kind is the same as for made-on-demand rows, so visitors
    // that stop at lazy stacks skip them too.
    auto node = make(View::Kind::lazyVStack);
    node->children = std::move(children);
    node->horizontalAlignment = alignment;
    node->spacing = spacing;
    return View(std::move(node));
}

View LazyVStack(LazyRows rows, HorizontalAlignment alignment, std::optional<CGFloat> spacing) {
    auto node = make(View::Kind::lazyVStack);
    // The children stay empty here; rowCount() and row() look at the lazy rows first.
    node->lazyRows = std::make_shared<const LazyRows>(std::move(rows));
    node->horizontalAlignment = alignment;
    node->spacing = spacing;
    return View(std::move(node));
}

View ScrollView(View content, Axis axes, bool showsIndicators) {
    auto node = make(View::Kind::scrollView);
    node->children.push_back(std::move(content));
    node->axes = axes;
    node->showsIndicators = showsIndicators;
    return View(std::move(node));
}

View List(ViewList rows) { return stack(View::Kind::list, std::move(rows), std::nullopt); }

View Form(ViewList sections) { return stack(View::Kind::form, std::move(sections), std::nullopt); }

View Section(ViewList rows, std::optional<View> header, std::optional<View> footer) {
    auto node = make(View::Kind::section);
    node->children = std::move(rows);
    // A null pointer stands for no header, which differs from an empty view given as one; the
    // footer follows the same rule.
    if (header) {
        node->header = std::make_shared<const View>(std::move(*header));
    }
    if (footer) {
        node->footer = std::make_shared<const View>(std::move(*footer));
    }
    return View(std::move(node));
}

View Group(ViewList children) { return stack(View::Kind::group, std::move(children), std::nullopt); }

View NavigationLink(View label, std::function<View()> destination) {
    auto node = make(View::Kind::navigationLink);
    node->children.push_back(std::move(label));
    // Stored without being run, so links that lead back to their own screen do not recurse while
    // the tree is built.
    node->destination = std::move(destination);
    return View(std::move(node));
}

}  // namespace swiftui
