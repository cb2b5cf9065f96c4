#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloud/debug/WidgetDebugLogItem.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

// Everything the `dtoDataSourceLogger` slot's logger has collected, as one
// list, newest first. Lives on the main queue: make it there and read `logs`
// there. It listens to the logger found in the slot when it is made (none
// when the slot is empty) for its whole life; each list the logger publishes
// arrives on the main queue and rebuilds `logs`, announced first on
// objectWillChange. A list that arrives after the model is gone is dropped.
class WidgetDebugViewModel : public std::enable_shared_from_this<WidgetDebugViewModel> {
public:
    static std::shared_ptr<WidgetDebugViewModel> make();

    WidgetDebugViewModel(const WidgetDebugViewModel&) = delete;
    WidgetDebugViewModel& operator=(const WidgetDebugViewModel&) = delete;

    // Errors, then warnings, infos and API responses, each in the logger's
    // order, sorted newest first; entries logged at the same time keep that
    // order.
    const std::vector<WidgetDebugLogItem>& logs() const { return logs_; }

    combine::PassthroughSubject<combine::Void>& objectWillChange() { return objectWillChange_; }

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
    combine::PassthroughSubject<combine::Void> objectWillChange_;
};

// How the list shows one entry.
struct WidgetDebugLogRow {
    enum class Tint { red, orange, blue, purple };

    // The error's description, the message, or "API. " and the name.
    std::string title;
    Tint tint;
    // "<file>:<line> - <function>".
    std::string location;
    // The time of day it was logged, "HH:mm" on the local clock.
    std::string time;
    // Errors open nothing; the other kinds open their detail screen.
    bool opensDetail;
};

WidgetDebugLogRow widgetDebugLogRow(const WidgetDebugLogItem& item);

}  // namespace vc
