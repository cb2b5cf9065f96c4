/*
 * Merges the four lists a data-source logger publishes into one time-sorted list and draws it as a
 * screen. Each published list reaches listen() on the main queue, replaces the stored list of its
 * kind and makes rebuild() compute logs_ afresh. The view's body() then reads logs(), turns each
 * entry into a plain row value and adds a link where that row has a detail screen.
 */
#include "VeloraCloud/debug/WidgetDebugViewModel.hpp"

#include <algorithm>

#include "Foundation/Error.hpp"
#include "Runtime/MainQueue.hpp"
#include "VeloraCloud/debug/WidgetDebugDetailViews.hpp"

namespace vc {

// Subscribing is a second step because listen() calls shared_from_this(), which works only once a
// shared_ptr owns the object; in the constructor it would throw std::bad_weak_ptr. The constructor
// is private, so std::make_shared cannot be used here.
std::shared_ptr<WidgetDebugViewModel> WidgetDebugViewModel::make() {
    std::shared_ptr<WidgetDebugViewModel> model(new WidgetDebugViewModel());
    model->subscribe();
    return model;
}

// Subscribes to one kind of entry; `stored` is the member that receives its lists. Each list
// replaces the previous one whole, so the publisher has to send the full list and not just the
// additions.
template <class Entry>
void WidgetDebugViewModel::listen(const combine::AnyPublisher<std::vector<Entry>>& lists,
                                  std::vector<Entry> WidgetDebugViewModel::*stored) {
    // The subscription is kept in the model's own cancellables_, so a strong pointer in the
    // callback would form a cycle and the model would never be freed.
    std::weak_ptr<WidgetDebugViewModel> weak = std::static_pointer_cast<WidgetDebugViewModel>(shared_from_this());
    lists.receive(runtime::MainQueue::shared())
        .sink([weak, stored](const std::vector<Entry>& list) {
            if (auto self = weak.lock()) {
                (*self).*stored = list;
                self->rebuild();
            }
        })
        .store(cancellables_);
}

void WidgetDebugViewModel::subscribe() {
    const auto logger = InjectedValues::dtoDataSourceLogger().get();
    if (!logger) {
        return;
    }
    listen(logger->loggedErrors(), &WidgetDebugViewModel::errors_);
    listen(logger->loggedWarnings(), &WidgetDebugViewModel::warnings_);
    listen(logger->loggedInfos(), &WidgetDebugViewModel::infos_);
    listen(logger->loggedAPIResponses(), &WidgetDebugViewModel::apiResponses_);
}

void WidgetDebugViewModel::rebuild() {
    std::vector<WidgetDebugLogItem> items;
    // With 2 errors, 1 warning, no infos and 3 responses this reserves 6 places, exactly what the
    // loops below fill.
    items.reserve(errors_.size() + warnings_.size() + infos_.size() + apiResponses_.size());
    for (const auto& error : errors_) items.emplace_back(error);
    for (const auto& warning : warnings_) items.emplace_back(warning);
    for (const auto& info : infos_) items.emplace_back(info);
    for (const auto& response : apiResponses_) items.emplace_back(response);
    // A stable sort keeps the loop order above for equal times: an error at 10:00, a warning at
    // 10:00 and an info at 10:05 come out as info, error, warning. The comparison has to stay
    // strict, since `>=` would break the ordering std::stable_sort requires.
    std::stable_sort(items.begin(), items.end(), [](const WidgetDebugLogItem& a, const WidgetDebugLogItem& b) {
        return a.timestamp() > b.timestamp();
    });
    // Sent before the swap, so a listener that reads logs() during the announcement still sees the
    // old list.
    sendObjectWillChange();
    logs_ = std::move(items);
}

namespace {

template <class Logged>
std::string locationText(const Logged& logged) {
    return logged.file + ":" + std::to_string(logged.line) + " - " + logged.function;
}

}  // namespace

WidgetDebugLogRow widgetDebugLogRow(const WidgetDebugLogItem& item, const DisplayTimeZone& zone,
                                    const DisplayLocale& locale) {
    return std::visit(
        [&](const auto& logged) {
            using Logged = std::decay_t<decltype(logged)>;
            // Filled in the order the fields are declared, so reordering WidgetDebugLogRow means
            // changing this line too. The branches below alter only what differs: an error keeps
            // the red tint but gives up its detail screen.
            WidgetDebugLogRow row{{}, WidgetDebugLogRow::Tint::red, locationText(logged),
                                  formatDate(item.timestamp(), locale.shortTimePattern, zone, locale), true};
            if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedError>) {
                row.title = foundation::describe(logged.error);
                row.opensDetail = false;
            } else if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedWarning>) {
                row.title = logged.message;
                row.tint = WidgetDebugLogRow::Tint::orange;
            } else if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedInfo>) {
                row.title = logged.message;
                row.tint = WidgetDebugLogRow::Tint::blue;
            } else {
                // Takes whatever kind the branches above do not name; a new kind without a `name`
                // fails to compile here.
                row.title = "API. " + logged.name;
                row.tint = WidgetDebugLogRow::Tint::purple;
            }
            return row;
        },
        item.entry());
}

// A const method can fill in the model because holder_ points to a non-const holder. The check
// takes no lock, so calls belong on the main queue.
const std::shared_ptr<WidgetDebugViewModel>& WidgetDebugView::viewModel() const {
    if (!holder_->model) {
        holder_->model = WidgetDebugViewModel::make();
    }
    return holder_->model;
}

namespace {

swiftui::Color tintColor(WidgetDebugLogRow::Tint tint) {
    switch (tint) {
        case WidgetDebugLogRow::Tint::red: return swiftui::Color::red();
        case WidgetDebugLogRow::Tint::orange: return swiftui::Color::orange();
        case WidgetDebugLogRow::Tint::blue: return swiftui::Color::blue();
        case WidgetDebugLogRow::Tint::purple: return swiftui::Color::purple();
    }
    // Reached only by a value outside the four enumerators. Without a default label, compilers can
    // warn when a new tint lacks a case.
    return swiftui::Color::primary();
}

// The lambda states its return type because std::visit needs the same type from each alternative,
// while the branches build different views. The last branch serves errors, whose rows body() never
// links.
swiftui::View detailScreen(const WidgetDebugLogItem::Entry& entry) {
    return std::visit(
        [](const auto& logged) -> swiftui::View {
            using Logged = std::decay_t<decltype(logged)>;
            if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedWarning>) {
                return WidgetDebugWarningDetailView(logged);
            } else if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedInfo>) {
                return WidgetDebugInfoDetailView(logged);
            } else if constexpr (std::is_same_v<Logged, vccommon::DTODataSourceLoggedAPIResponse>) {
                return WidgetDebugAPIResponseDetailView(logged);
            } else {
                return swiftui::EmptyView();
            }
        },
        entry);
}

}  // namespace

swiftui::View WidgetDebugView::body() const {
    using namespace swiftui;
    observe(*viewModel());
    ViewList rows;
    // Read once per pass, so the rows of one drawing share the same zone and locale.
    const DisplayTimeZone zone = DisplayTimeZone::current();
    const DisplayLocale locale = DisplayLocale::current();
    for (const auto& item : viewModel()->logs()) {
        const WidgetDebugLogRow row = widgetDebugLogRow(item, zone, locale);
        View label = VStack({Text(row.title).font(Font::subheadline()).foregroundColor(tintColor(row.tint)),
                             Text(row.location).font(Font::caption()).foregroundColor(Color::gray()),
                             Text(row.time).font(Font::caption2()).foregroundColor(Color::secondary())},
                            HorizontalAlignment::leading, 4);
        if (row.opensDetail) {
            // The closure keeps its own copy of the entry, because `item` refers into a list that
            // the next rebuild() replaces.
            rows.push_back(NavigationLink(label, [entry = item.entry()] { return detailScreen(entry); }));
        } else {
            rows.push_back(label);
        }
    }
    return List(std::move(rows)).navigationTitle("Widget Debug Logs");
}

}  // namespace vc
