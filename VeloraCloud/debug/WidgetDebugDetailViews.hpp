#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

// A logged warning: its message as the title, its details as the body.
class WidgetDebugWarningDetailView {
public:
    explicit WidgetDebugWarningDetailView(vccommon::DTODataSourceLoggedWarning warning) : warning_(std::move(warning)) {}
    const vccommon::DTODataSourceLoggedWarning& warning() const { return warning_; }

private:
    vccommon::DTODataSourceLoggedWarning warning_;
};

// A logged info: its message as the title; a text as the body, or a change
// as a diff of the two texts, with buttons that copy each as it came.
class WidgetDebugInfoDetailView {
public:
    explicit WidgetDebugInfoDetailView(vccommon::DTODataSourceLoggedInfo info) : info_(std::move(info)) {}
    const vccommon::DTODataSourceLoggedInfo& info() const { return info_; }

private:
    vccommon::DTODataSourceLoggedInfo info_;
};

// A logged API response set against the record the app builds locally from
// it. Showing the screen starts the resolution of that record on the shared
// pool, so the main queue never waits for the host's resolver; its outcome
// comes back on the main queue, announced first on objectWillChange. Once
// the screen is gone (or hidden) a late outcome does nothing. Use it on the
// main queue.
class WidgetDebugAPIResponseDetailView {
public:
    enum class Body {
        computing,   // "Computing Local Representation..."
        diff,        // the API's JSON against the local record's
        apiJSONOnly  // "No local DTO resolved. Latest API JSON:" and the API's JSON
    };

    explicit WidgetDebugAPIResponseDetailView(vccommon::DTODataSourceLoggedAPIResponse apiResponse);

    const vccommon::DTODataSourceLoggedAPIResponse& apiResponse() const { return state_->apiResponse; }
    // The local record's JSON, pretty-printed with sorted keys, once resolved.
    const std::optional<std::string>& oldJSON() const { return state_->oldJSON; }
    bool isComputing() const { return state_->isComputing; }
    Body body() const;
    // None while computing; then "API", and "Local" when a record was resolved.
    std::vector<std::string> trailingButtons() const;
    // What a trailing button copies: the API's JSON or the local record's, as they are.
    std::optional<std::string> copiedText(std::string_view button) const;

    // Starts resolving, unless a resolution has started already.
    void onAppear();
    void onDisappear();

    combine::PassthroughSubject<combine::Void>& objectWillChange() { return state_->objectWillChange; }

private:
    struct State {
        vccommon::DTODataSourceLoggedAPIResponse apiResponse;
        std::optional<std::string> oldJSON;
        bool isComputing = true;
        bool started = false;
        combine::PassthroughSubject<combine::Void> objectWillChange;
    };

    // The resolution holds this weakly; hiding the screen replaces it with a
    // copy, so a resolution still running finds nothing to write to.
    std::shared_ptr<State> state_;
};

// The local record's JSON for an API response, resolved through `resolver`:
// none when there is no resolver, it fails or finds nothing, or the record
// cannot be encoded. Blocks for as long as the resolver does.
std::optional<std::string> resolveLocalDTOJSON(const vccommon::DTODataSourceLogging::LocalDTOResolver& resolver,
                                               const vccommon::DTODataSourceLoggedAPIResponse& apiResponse);

}  // namespace vc
