#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloud/database/StorableTypeDescriptor.hpp"
#include "VeloraCloud/debug/PowerSyncDataView.hpp"

namespace vc {

// The second screen of the local database browser: the local rows of one
// record type as a grid that follows later changes of its table.
class PowerSyncDataDetailView {
public:
    // The rows of one type: read once, then kept up to date by the type's
    // watch. Lives on the main queue: create it there, read its fields there;
    // every change happens there and is announced first on objectWillChange.
    // The database work runs on the shared pool and posts its results back,
    // so the main queue never waits for the database; a result that arrives
    // after the model is gone does nothing.
    class ViewModel : public std::enable_shared_from_this<ViewModel> {
    public:
        // Starts the load at once.
        static std::shared_ptr<ViewModel> make(const StorableTypeDescriptor& type);

        ViewModel(const ViewModel&) = delete;
        ViewModel& operator=(const ViewModel&) = delete;

        // The rows as last read or delivered, in the database's order.
        const AnyRows& data() const { return data_; }
        // The columns shown: the first non-empty row list's first row's keys,
        // fixed from then on.
        const std::vector<std::string>& columns() const { return columns_; }
        // The first read's failure; kept for the model's life.
        const std::optional<std::string>& error() const { return error_; }
        // True until the first read has ended or the watch has delivered.
        bool isLoading() const { return isLoading_; }
        const StorableTypeDescriptor& type() const { return *type_; }

        combine::PassthroughSubject<combine::Void>& objectWillChange() { return objectWillChange_; }

    private:
        explicit ViewModel(const StorableTypeDescriptor& type) : type_(&type) {}

        void startLoad();
        void receive(AnyRows rows);
        void receiveFailure(std::string description);

        AnyRows data_;
        std::vector<std::string> columns_;
        std::optional<std::string> error_;
        bool isLoading_ = true;
        const StorableTypeDescriptor* type_;
        std::vector<combine::AnyCancellable> cancellables_;
        combine::PassthroughSubject<combine::Void> objectWillChange_;
    };

    // What the screen shows, in this order of precedence.
    enum class Content {
        error,    // the first read failed: its description
        grid,     // there are columns or rows
        loading,  // "Loading..."
        empty,    // "No data available"
    };

    explicit PowerSyncDataDetailView(StorableTypeWrapper wrapper) : wrapper_(wrapper) {}

    const StorableTypeWrapper& wrapper() const { return wrapper_; }
    const std::string& title() const { return wrapper_.type->tableName(); }
    // Made on first use, on the main queue, and kept for the view's life.
    const std::shared_ptr<ViewModel>& viewModel();
    Content content();

private:
    StorableTypeWrapper wrapper_;
    std::shared_ptr<ViewModel> viewModel_;
};

}  // namespace vc
