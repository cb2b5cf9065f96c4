#include "VeloraCloud/debug/WidgetDebugDetailViews.hpp"

#include <utility>

#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"

namespace vc {

std::optional<std::string> resolveLocalDTOJSON(const vccommon::DTODataSourceLogging::LocalDTOResolver& resolver,
                                               const vccommon::DTODataSourceLoggedAPIResponse& apiResponse) {
    if (!resolver) {
        return std::nullopt;
    }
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

WidgetDebugAPIResponseDetailView::Body WidgetDebugAPIResponseDetailView::body() const {
    if (state_->isComputing) {
        return Body::computing;
    }
    return state_->oldJSON ? Body::diff : Body::apiJSONOnly;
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

void WidgetDebugAPIResponseDetailView::onAppear() {
    if (state_->started) {
        return;
    }
    state_->started = true;
    const auto logger = InjectedValues::dtoDataSourceLogger().get();
    auto resolver = logger ? logger->localDTOResolver() : vccommon::DTODataSourceLogging::LocalDTOResolver{};
    std::weak_ptr<State> weak = state_;
    runtime::Task::detached([weak, resolver = std::move(resolver), apiResponse = state_->apiResponse] {
        auto json = resolveLocalDTOJSON(resolver, apiResponse);
        runtime::MainQueue::shared().async([weak, json = std::move(json)]() mutable {
            if (auto state = weak.lock()) {
                state->objectWillChange.send();
                state->oldJSON = std::move(json);
                state->isComputing = false;
            }
        });
    });
}

void WidgetDebugAPIResponseDetailView::onDisappear() {
    if (!state_->started || !state_->isComputing) {
        return;
    }
    auto fresh = std::make_shared<State>();
    fresh->apiResponse = state_->apiResponse;
    state_ = std::move(fresh);
}

}  // namespace vc
