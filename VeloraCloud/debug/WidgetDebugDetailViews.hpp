#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SwiftUI/ObservableObject.hpp"
#include "SwiftUI/View.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

// A logged warning: its message as the title, its details as the body.
class WidgetDebugWarningDetailView {
public:
    explicit WidgetDebugWarningDetailView(vccommon::DTODataSourceLoggedWarning warning) : warning_(std::move(warning)) {}
    const vccommon::DTODataSourceLoggedWarning& warning() const { return warning_; }

    swiftui::View body() const;

private:
    vccommon::DTODataSourceLoggedWarning warning_;
};

// A logged info: its message as the title; a text as the body, or a change
// as a line diff of the two texts in canonical JSON form, with "Old" and
// "New" buttons that copy each text as it came.
class WidgetDebugInfoDetailView {
public:
    explicit WidgetDebugInfoDetailView(vccommon::DTODataSourceLoggedInfo info) : info_(std::move(info)) {}
    const vccommon::DTODataSourceLoggedInfo& info() const { return info_; }

    swiftui::View body() const;

private:
    vccommon::DTODataSourceLoggedInfo info_;
};

// A logged API response set against the record the app builds locally from
// it. Appearing starts the resolution of that record on the shared pool, so
// the main queue never waits for the host's resolver; the outcome comes back
// on the main queue. Once the screen has disappeared (or is gone) a late
// outcome does nothing, and appearing again starts afresh. Use it on the
// main queue; copies of the screen share their state.
class WidgetDebugAPIResponseDetailView {
public:
    enum class Content {
        computing,   // "Computing Local Representation..."
        diff,        // the API's JSON against the local record's
        apiJSONOnly  // "No local DTO resolved. Latest API JSON:" and the API's JSON
    };

    explicit WidgetDebugAPIResponseDetailView(vccommon::DTODataSourceLoggedAPIResponse apiResponse);

    const vccommon::DTODataSourceLoggedAPIResponse& apiResponse() const { return state_->apiResponse; }
    // The local record's JSON, pretty-printed with sorted keys, once resolved.
    const std::optional<std::string>& oldJSON() const { return state_->oldJSON; }
    bool isComputing() const { return state_->isComputing; }
    Content content() const;
    // None while computing; then "API", and "Local" when a record was resolved.
    std::vector<std::string> trailingButtons() const;
    // What a trailing button copies: the API's JSON or the local record's, as they are.
    std::optional<std::string> copiedText(std::string_view button) const;

    // Starts resolving, unless a resolution is under way or has ended.
    void onAppear() const;
    void onDisappear() const;

    swiftui::View body() const;

private:
    // Observed by the body: the outcome's arrival redraws the screen.
    struct State : swiftui::ObservableObject {
        vccommon::DTODataSourceLoggedAPIResponse apiResponse;
        std::optional<std::string> oldJSON;
        bool isComputing = true;
        bool started = false;
        // Bumped when the screen disappears; an outcome of an earlier
        // generation is dropped.
        std::uint64_t generation = 0;
    };

    std::shared_ptr<State> state_;
};

// The local record's JSON for an API response, resolved through `resolver`:
// none when there is no resolver, it fails or finds nothing, or the record
// cannot be encoded. Blocks for as long as the resolver does.
std::optional<std::string> resolveLocalDTOJSON(const vccommon::DTODataSourceLogging::LocalDTOResolver& resolver,
                                               const vccommon::DTODataSourceLoggedAPIResponse& apiResponse);

}  // namespace vc
