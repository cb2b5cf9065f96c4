#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyCancellable.hpp"
#include "SwiftUI/ObservableObject.hpp"
#include "SwiftUI/View.hpp"
#include "VeloraCloud/database/StorableTypeDescriptor.hpp"
#include "VeloraCloud/debug/PowerSyncDataView.hpp"

namespace vc {

// The second screen of the local database browser: the local rows of one
// record type as a grid that follows later changes of its table.
class PowerSyncDataDetailView {
public:
    // The rows of one type: read once, then kept up to date by the type's
    // watch. Lives on the main queue: create it there, read its fields there;
    // every change happens there and is announced first on objectWillChange().
    // The database work runs on the shared pool and posts its results back,
    // so the main queue never waits for the database; a result that arrives
    // after the model is gone does nothing.
    class ViewModel : public swiftui::ObservableObject {
    public:
        // Starts the load at once.
        static std::shared_ptr<ViewModel> make(const StorableTypeDescriptor& type);

        ViewModel(const ViewModel&) = delete;
        ViewModel& operator=(const ViewModel&) = delete;

        // The rows as last read or delivered, in the database's order.
        const AnyRows& data() const { return *data_; }
        // The same rows, shared: a grid made from them keeps reading the rows
        // it was made from while later ones arrive.
        const std::shared_ptr<const AnyRows>& sharedData() const { return data_; }
        // The columns shown: the first non-empty row list's first row's keys
        // in display order, fixed from then on.
        const std::vector<std::string>& columns() const { return columns_; }
        // The first read's failure; kept for the model's life.
        const std::optional<std::string>& error() const { return error_; }
        // True until the first read has ended or the watch has delivered.
        bool isLoading() const { return isLoading_; }
        const StorableTypeDescriptor& type() const { return *type_; }
        // Counts the changes, so that a screen can tell its rows are still those it drew.
        std::uint64_t version() const { return version_; }

    private:
        explicit ViewModel(const StorableTypeDescriptor& type) : type_(&type) {}

        void startLoad();
        void receive(AnyRows rows);
        void receiveFailure(std::string description);

        std::shared_ptr<const AnyRows> data_ = std::make_shared<const AnyRows>();
        std::vector<std::string> columns_;
        std::optional<std::string> error_;
        bool isLoading_ = true;
        std::uint64_t version_ = 0;
        const StorableTypeDescriptor* type_;
        std::vector<combine::AnyCancellable> cancellables_;
    };

    // What the screen shows, in this order of precedence.
    enum class Content {
        error,    // the first read failed: its description
        grid,     // there are columns or rows
        loading,  // "Loading..."
        empty,    // "No data available"
    };

    explicit PowerSyncDataDetailView(StorableTypeWrapper wrapper)
        : wrapper_(wrapper), holder_(std::make_shared<ModelHolder>()) {}

    const StorableTypeWrapper& wrapper() const { return wrapper_; }
    const std::string& title() const { return wrapper_.type->tableName(); }
    // Made on first use, on the main queue, and kept for the view's life
    // (copies of the view share it).
    const std::shared_ptr<ViewModel>& viewModel() const;
    Content content() const;

    // Titled by the table name; the error in red, the grid, "Loading..." or
    // "No data available". The grid scrolls both ways: a header row of
    // column names, then per row a button that copies the row as JSON and
    // per cell its text and a button that copies that text. Rows are made
    // from the data as they come into view, so a big table opens at once.
    swiftui::View body() const;

private:
    struct ModelHolder {
        std::shared_ptr<ViewModel> model;
        // The grid of the model's version `gridVersion`: the front end keeps
        // the measures of its rows for as long as it is the same grid.
        std::optional<swiftui::View> grid;
        std::uint64_t gridVersion = 0;
    };

    swiftui::View grid(const ViewModel& model) const;

    StorableTypeWrapper wrapper_;
    std::shared_ptr<ModelHolder> holder_;
};

}  // namespace vc
