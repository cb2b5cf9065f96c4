#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"

#include <exception>
#include <utility>

#include "Foundation/Error.hpp"
#include "UIKit/UIColor.hpp"
#include "UIKit/UIPasteboard.hpp"
#include "VeloraCloud/debug/ValueFormatting.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"

namespace vc {

std::shared_ptr<PowerSyncDataDetailView::ViewModel> PowerSyncDataDetailView::ViewModel::make(
    const StorableTypeDescriptor& type) {
    std::shared_ptr<ViewModel> model(new ViewModel(type));
    // Loading starts after construction because startLoad() calls shared_from_this(), which needs
    // a shared_ptr that already owns the model.
    model->startLoad();
    return model;
}

void PowerSyncDataDetailView::ViewModel::startLoad() {
    // The task holds the model weakly, so a slow read does not keep it alive; results that arrive
    // after it has gone are dropped.
    std::weak_ptr<ViewModel> weak = std::static_pointer_cast<ViewModel>(shared_from_this());
    // The descriptor is captured as a plain pointer so the task can use it without the model. It
    // must therefore outlive the task.
    const StorableTypeDescriptor* type = type_;
    runtime::Task::detached([weak, type] {
        auto& main = runtime::MainQueue::shared();
        try {
            // readAny() runs in the capture list, so the read happens on this background task and
            // a throw from it reaches the catch below. Only the finished rows travel to the main
            // queue.
            main.async([weak, rows = type->readAny()]() mutable {
                if (auto self = weak.lock()) {
                    self->receive(std::move(rows));
                }
            });
        } catch (...) {
            main.async([weak, description = foundation::describeLocalized(std::current_exception())]() mutable {
                if (auto self = weak.lock()) {
                    self->receiveFailure(std::move(description));
                }
            });
        }
        // Subscribing after the first read's result is queued keeps that
        // result ahead of every delivery on the main queue.
        std::optional<combine::AnyPublisher<AnyRows>> changes;
        try {
            changes = type->watchAny();
        } catch (...) {
            // Without a change stream the model keeps the result of the first read and gets no
            // further updates.
            return;
        }
        // The subscription is held through a shared_ptr so that this task and the work item below
        // can both refer to it until the model takes it over.
        auto subscription = std::make_shared<combine::AnyCancellable>(
            changes->receive(main).sink([weak](const AnyRows& rows) {
                if (auto self = weak.lock()) {
                    self->receive(rows);
                }
            }));
        main.async([weak, subscription] {
            // With the model gone, the last reference to the subscription
            // goes with this work item, which ends it.
            if (auto self = weak.lock()) {
                // From here the subscription lives as long as the model keeps it in cancellables_.
                self->cancellables_.push_back(std::move(*subscription));
            }
        });
    });
}

void PowerSyncDataDetailView::ViewModel::receive(AnyRows rows) {
    sendObjectWillChange();
    ++version_;
    data_ = std::make_shared<const AnyRows>(std::move(rows));
    if (columns_.empty() && !data_->empty()) {
        columns_ = browserColumnOrder(data_->front().keys());
    }
    isLoading_ = false;
}

void PowerSyncDataDetailView::ViewModel::receiveFailure(std::string description) {
    sendObjectWillChange();
    ++version_;
    error_ = std::move(description);
    isLoading_ = false;
}

const std::shared_ptr<PowerSyncDataDetailView::ViewModel>& PowerSyncDataDetailView::viewModel() const {
    if (!holder_->model) {
        // The first call creates the model and so starts the load; later calls return the same
        // one, which keeps repeated body() calls from reading again.
        holder_->model = ViewModel::make(*wrapper_.type);
    }
    return holder_->model;
}

PowerSyncDataDetailView::Content PowerSyncDataDetailView::content() const {
    const ViewModel& model = *viewModel();
    // An error outranks everything else, including rows already received.
    if (model.error()) {
        return Content::error;
    }
    // Columns alone are enough for the grid: a table that had rows and lost them shows its header,
    // while one that never had any falls through to loading or empty.
    if (!model.columns().empty() || !model.data().empty()) {
        return Content::grid;
    }
    return model.isLoading() ? Content::loading : Content::empty;
}


namespace {

const BrowserValueFormatter& formatter() {
    // Allocated once and never deleted, so the formatter has no destructor to run at exit while
    // something may still use it.
    static const auto& shared = *new BrowserValueFormatter();
    return shared;
}

std::string cellText(const vccommon::AnyValue* value, const std::string& column) {
    if (value != nullptr) {
        // Dates are picked out before the JSON conversion so that the formatter receives them as
        // dates. A null pointer means the row lacks the column, and is passed on as such.
        if (const auto* date = value->as<foundation::Date>()) {
            return formatter().cellText(*date);
        }
        const nlohmann::json json = *value;
        return formatter().cellText(&json, column);
    }
    return formatter().cellText(nullptr, column);
}

// Copies `text`; a row that cannot be written as JSON copies nothing.
swiftui::View copyButton(std::optional<std::string> text, std::optional<swiftui::Font> font = std::nullopt) {
    using namespace swiftui;
    View image = Image("doc.on.doc").foregroundColor(Color::blue());
    if (font) {
        image = image.font(*font);
    }
    return Button(image, [text = std::move(text)] {
        if (text) {
            uikit::UIPasteboard::general().setString(*text);
        }
    });
}

// Every cell: its column's width, top-leading content, padded, as tall as its row, framed.
swiftui::View cell(swiftui::View content, double width, swiftui::Alignment alignment = swiftui::Alignment::topLeading()) {
    using namespace swiftui;
    // The order of the modifiers matters: padding is added outside the fixed width, so a column of
    // width 100 occupies 116 points, and the border comes last to enclose the padding and the full
    // row height.
    return content.frame({.width = width, .alignment = alignment})
        .padding(8)
        .frame({.maxHeight = infinity, .alignment = alignment})
        .border(Color::fromUIColor(uikit::UIColor::separator()), 1);
}

}  // namespace

swiftui::View PowerSyncDataDetailView::grid(const ViewModel& model) const {
    using namespace swiftui;
    const auto& columns = model.columns();
    ViewList header{cell(Text(""), kBrowserCopyButtonColumnWidth)
                        .background(Color::fromUIColor(uikit::UIColor::secondarySystemBackground()))};
    for (const auto& column : columns) {
        header.push_back(cell(Text(column).font(Font::subheadline()), browserColumnWidth(column))
                             .background(Color::fromUIColor(uikit::UIColor::secondarySystemBackground())));
    }
    LazyRows rows;
    rows.count = model.data().size() + 1;
    rows.make = [header = HStack(std::move(header)), data = model.sharedData(), columns](std::size_t index) {
        if (index == 0) {
            return header;
        }
        const auto& row = (*data)[index - 1];
        ViewList cells{cell(copyButton(browserRowJSONText(nlohmann::json(row))), kBrowserCopyButtonColumnWidth,
                            Alignment::top())};
        for (const auto& column : columns) {
            std::string text = cellText(row.find(column), column);
            View label = Text(text).font(Font::caption());
            if (browserColumnClass(column) == BrowserColumnClass::identifier) {
                label = label.lineLimit(1).minimumScaleFactor(0.5);
            } else {
                label = label.fixedSize(false, true);
            }
            cells.push_back(cell(HStack({label, copyButton(std::move(text), Font::caption())}, VerticalAlignment::top, 4),
                                 browserColumnWidth(column)));
        }
        return HStack(std::move(cells));
    };
    // A row's identity is its record's id, so that the row in view stays in
    // view when the watch delivers rows inserted above it.
    rows.id = [data = model.sharedData()](std::size_t index) -> std::string {
        if (index == 0) {
            return {};
        }
        const auto* id = (*data)[index - 1].find("id");
        return id != nullptr ? nlohmann::json(*id).dump() : std::string();
    };
    return ScrollView(ScrollView(LazyVStack(std::move(rows), HorizontalAlignment::leading, 0), Axis::horizontal, true),
                      Axis::vertical, true);
}

swiftui::View PowerSyncDataDetailView::body() const {
    using namespace swiftui;
    const ViewModel& model = *viewModel();
    observe(model);
    View content;
    switch (this->content()) {
        case Content::error: content = Text(*model.error()).foregroundColor(Color::red()).padding(); break;
        case Content::grid:
            if (!holder_->grid || holder_->gridVersion != model.version()) {
                holder_->grid = grid(model);
                holder_->gridVersion = model.version();
            }
            content = *holder_->grid;
            break;
        case Content::loading: content = ProgressView("Loading..."); break;
        case Content::empty: content = Text("No data available").foregroundColor(Color::secondary()); break;
    }
    return content.navigationTitle(title()).navigationBarTitleDisplayMode(TitleDisplayMode::inlineMode);
}

}  // namespace vc
