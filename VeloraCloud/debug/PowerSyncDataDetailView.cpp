#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"

#include <exception>
#include <utility>

#include "Foundation/Error.hpp"
#include "Runtime/MainQueue.hpp"
#include "Runtime/Task.hpp"

namespace vc {

std::shared_ptr<PowerSyncDataDetailView::ViewModel> PowerSyncDataDetailView::ViewModel::make(
    const StorableTypeDescriptor& type) {
    std::shared_ptr<ViewModel> model(new ViewModel(type));
    model->startLoad();
    return model;
}

void PowerSyncDataDetailView::ViewModel::startLoad() {
    std::weak_ptr<ViewModel> weak = weak_from_this();
    const StorableTypeDescriptor* type = type_;
    runtime::Task::detached([weak, type] {
        auto& main = runtime::MainQueue::shared();
        try {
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
            return;
        }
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
                self->cancellables_.push_back(std::move(*subscription));
            }
        });
    });
}

void PowerSyncDataDetailView::ViewModel::receive(AnyRows rows) {
    objectWillChange_.send();
    data_ = std::move(rows);
    if (columns_.empty() && !data_.empty()) {
        columns_ = data_.front().keys();
    }
    isLoading_ = false;
}

void PowerSyncDataDetailView::ViewModel::receiveFailure(std::string description) {
    objectWillChange_.send();
    error_ = std::move(description);
    isLoading_ = false;
}

const std::shared_ptr<PowerSyncDataDetailView::ViewModel>& PowerSyncDataDetailView::viewModel() {
    if (!viewModel_) {
        viewModel_ = ViewModel::make(*wrapper_.type);
    }
    return viewModel_;
}

PowerSyncDataDetailView::Content PowerSyncDataDetailView::content() {
    const ViewModel& model = *viewModel();
    if (model.error()) {
        return Content::error;
    }
    if (!model.columns().empty() || !model.data().empty()) {
        return Content::grid;
    }
    return model.isLoading() ? Content::loading : Content::empty;
}

}  // namespace vc
