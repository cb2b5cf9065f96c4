#include "VeloraCloud/debug/WidgetDebugDetailViews.hpp"

#include <utility>

#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "VeloraCloud/debug/DiffView.hpp"
#include "VeloraCloud/debug/JSONPrettifier.hpp"

namespace vc {

namespace {

swiftui::Font monospacedBody() {
    return swiftui::Font::system(swiftui::Font::TextStyle::body, swiftui::Font::Design::monospaced);
}

swiftui::View fullWidthLeading(swiftui::View view) {
    return view.frame({.maxWidth = swiftui::infinity, .alignment = swiftui::Alignment::leading()});
}

// A trailing navigation-bar button: its title and the copy symbol.
swiftui::modifier::ToolbarItem copyItem(std::string title, std::string copied) {
    using namespace swiftui;
    return {ToolbarPlacement::trailing,
            Button(HStack({Text(title), Image("doc.on.doc")}, VerticalAlignment::center, 4),
                   [copied = std::move(copied)] { uikit::UIPasteboard::general().setString(copied); })};
}

}  // namespace

swiftui::View WidgetDebugWarningDetailView::body() const {
    using namespace swiftui;
    return ScrollView(VStack({fullWidthLeading(Text(warning_.details).font(monospacedBody()).padding())}))
        .navigationTitle(warning_.message);
}

swiftui::View WidgetDebugInfoDetailView::body() const {
    using namespace swiftui;
    View content;
    std::vector<modifier::ToolbarItem> items;
    if (const auto* text = std::get_if<std::string>(&info_.content)) {
        content = ScrollView(fullWidthLeading(Text(*text).font(monospacedBody()).padding()));
    } else {
        // std::get throws std::bad_variant_access if the content is neither a text nor a change,
        // so a further kind of content needs a branch of its own before this one.
        const auto& change = std::get<vccommon::DTODataSourceLogChange>(info_.content);
        content = ScrollView(fullWidthLeading(
            VStack({View(DiffView{prettifiedJSON(change.oldText), prettifiedJSON(change.newText)})},
                   HorizontalAlignment::leading, 8)
                .padding()));
        items = {copyItem("Old", change.oldText), copyItem("New", change.newText)};
    }
    content = content.navigationTitle(info_.message).navigationBarTitleDisplayMode(TitleDisplayMode::inlineMode);
    return items.empty() ? content : content.toolbar(std::move(items));
}

std::optional<std::string> resolveLocalDTOJSON(const vccommon::DTODataSourceLogging::LocalDTOResolver& resolver,
                                               const vccommon::DTODataSourceLoggedAPIResponse& apiResponse) {
    if (!resolver) {
        return std::nullopt;
    }
    // Both the resolver and the encoding can throw. Were an exception to leave this function,
    // onAppear()'s task would never post its outcome and the screen would stay in the computing
    // state.
    try {
        const auto record =
            resolver(apiResponse.id, apiResponse.dtoTypeName, apiResponse.requestPath, apiResponse.parameters);
        if (!record) {
            return std::nullopt;
        }
        // Objects keep their keys sorted; a text that is not UTF-8 makes the
        // dump throw, which counts as a record that cannot be encoded.
        return record->encodeJSON().dump(2);
    } catch (...) {
        return std::nullopt;
    }
}

WidgetDebugAPIResponseDetailView::WidgetDebugAPIResponseDetailView(
    vccommon::DTODataSourceLoggedAPIResponse apiResponse)
    : state_(std::make_shared<State>()) {
    state_->apiResponse = std::move(apiResponse);
}

WidgetDebugAPIResponseDetailView::Content WidgetDebugAPIResponseDetailView::content() const {
    // An empty oldJSON has two meanings, not resolved yet and nothing found, and only isComputing
    // tells them apart. It therefore has to be tested first.
    if (state_->isComputing) {
        return Content::computing;
    }
    return state_->oldJSON ? Content::diff : Content::apiJSONOnly;
}

std::vector<std::string> WidgetDebugAPIResponseDetailView::trailingButtons() const {
    if (state_->isComputing) {
        return {};
    }
    if (state_->oldJSON) {
        return {"API", "Local"};
    }
    return {"API"};
}

std::optional<std::string> WidgetDebugAPIResponseDetailView::copiedText(std::string_view button) const {
    if (state_->isComputing) {
        return std::nullopt;
    }
    if (button == "API") {
        return state_->apiResponse.json;
    }
    if (button == "Local") {
        return state_->oldJSON;
    }
    return std::nullopt;
}

void WidgetDebugAPIResponseDetailView::onAppear() const {
    if (state_->started) {
        return;
    }
    state_->started = true;
    const auto logger = InjectedValues::dtoDataSourceLogger().get();
    auto resolver = logger ? logger->localDTOResolver() : vccommon::DTODataSourceLogging::LocalDTOResolver{};
    std::weak_ptr<State> weak = state_;
    runtime::Task::detached([weak, generation = state_->generation, resolver = std::move(resolver),
                             apiResponse = state_->apiResponse] {
        auto json = resolveLocalDTOJSON(resolver, apiResponse);
        runtime::MainQueue::shared().async([weak, generation, json = std::move(json)]() mutable {
            auto state = weak.lock();
            if (!state || state->generation != generation) {
                return;
            }
            state->sendObjectWillChange();
            state->oldJSON = std::move(json);
            state->isComputing = false;
        });
    });
}

void WidgetDebugAPIResponseDetailView::onDisappear() const {
    // Only an unfinished run is given up. After a finished one, started stays true and the result
    // stays in place, so coming back shows it without resolving again. The abandoned resolver is
    // not stopped, so a quick return can have two of them running at once.
    if (state_->started && state_->isComputing) {
        ++state_->generation;
        state_->started = false;
    }
}

swiftui::View WidgetDebugAPIResponseDetailView::body() const {
    using namespace swiftui;
    observe(*state_);
    ViewList content;
    std::vector<modifier::ToolbarItem> items;
    switch (this->content()) {
        case Content::computing: content.push_back(ProgressView("Computing Local Representation...").padding()); break;
        case Content::diff:
            content.push_back(View(DiffView{prettifiedJSON(state_->apiResponse.json), prettifiedJSON(*state_->oldJSON)}));
            break;
        case Content::apiJSONOnly:
            content.push_back(Text("No local DTO resolved. Latest API JSON:")
                                  .font(Font::headline())
                                  .padding(Edge::bottom, 8));
            content.push_back(
                Text(state_->apiResponse.json).font(Font::system(Font::TextStyle::caption, Font::Design::monospaced)));
            break;
    }
    for (const auto& button : trailingButtons()) {
        items.push_back(copyItem(button, *copiedText(button)));
    }
    View screen = ScrollView(fullWidthLeading(VStack(std::move(content), HorizontalAlignment::leading, 8).padding()))
                      .navigationTitle(state_->apiResponse.name)
                      .navigationBarTitleDisplayMode(TitleDisplayMode::inlineMode)
                      .onAppear([self = *this] { self.onAppear(); })
                      .onDisappear([self = *this] { self.onDisappear(); });
    return items.empty() ? screen : screen.toolbar(std::move(items));
}

}  // namespace vc
