#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "SwiftUI/ObservableObject.hpp"
#include "SwiftUI/View.hpp"
#include "VeloraCloud/debug/DateDisplay.hpp"
#include "VeloraCloud/debug/WidgetDebugLogItem.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

// Everything the `dtoDataSourceLogger` slot's logger has collected, as one
// list, newest first. Lives on the main queue: make it there and read `logs`
// there. It listens to the logger found in the slot when it is made (none
// when the slot is empty) for its whole life; each list the logger publishes
// arrives on the main queue and rebuilds `logs`, announced first on
// objectWillChange(). A list that arrives after the model is gone is dropped.
class WidgetDebugViewModel : public swiftui::ObservableObject {
public:
    static std::shared_ptr<WidgetDebugViewModel> make();

    WidgetDebugViewModel(const WidgetDebugViewModel&) = delete;
    WidgetDebugViewModel& operator=(const WidgetDebugViewModel&) = delete;

    // Errors, then warnings, infos and API responses, each in the logger's
    // order, sorted newest first; entries logged at the same time keep that
    // order.
    const std::vector<WidgetDebugLogItem>& logs() const { return logs_; }

private:
    WidgetDebugViewModel() = default;

    void subscribe();
    template <class Entry>
    void listen(const combine::AnyPublisher<std::vector<Entry>>& lists,
                std::vector<Entry> WidgetDebugViewModel::*stored);
    void rebuild();

    std::vector<WidgetDebugLogItem> logs_;
    std::vector<vccommon::DTODataSourceLoggedError> errors_;
    std::vector<vccommon::DTODataSourceLoggedWarning> warnings_;
    std::vector<vccommon::DTODataSourceLoggedInfo> infos_;
    std::vector<vccommon::DTODataSourceLoggedAPIResponse> apiResponses_;
    std::vector<combine::AnyCancellable> cancellables_;
};

// How the list shows one entry.
struct WidgetDebugLogRow {
    enum class Tint { red, orange, blue, purple };

    // The error's description, the message, or "API. " and the name.
    std::string title;
    Tint tint;
    // "<file>:<line> - <function>".
    std::string location;
    // The time of day it was logged, in the locale's short time style
    // ("8:35 AM", "08:35").
    std::string time;
    // Errors open nothing; the other kinds open their detail screen.
    bool opensDetail;
};

// The row on `zone`'s clock face, written as `locale` writes times; the
// device's unless a test gives others.
WidgetDebugLogRow widgetDebugLogRow(const WidgetDebugLogItem& item,
                                    const DisplayTimeZone& zone = DisplayTimeZone::current(),
                                    const DisplayLocale& locale = DisplayLocale::current());

// The list of everything the data-source logger collected, titled "Widget
// Debug Logs". Its model is made when the screen is first shown and kept for
// the screen's life (copies of the screen share it).
class WidgetDebugView {
public:
    WidgetDebugView() : holder_(std::make_shared<ModelHolder>()) {}

    const std::shared_ptr<WidgetDebugViewModel>& viewModel() const;
    // A row per entry: its title in its kind's colour, its location, its
    // time; warnings, infos and API responses open their detail screen.
    swiftui::View body() const;

private:
    struct ModelHolder {
        std::shared_ptr<WidgetDebugViewModel> model;
    };
    std::shared_ptr<ModelHolder> holder_;
};

}  // namespace vc
