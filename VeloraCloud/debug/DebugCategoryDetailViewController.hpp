#pragma once

#include <memory>
#include <vector>

#include "UIKit/UISwitch.hpp"
#include "UIKit/UITableView.hpp"
#include "VeloraCloud/debug/SheetViewController.hpp"

namespace vc {

// The rows of one debug-menu category, fixed when it is made; its creator
// gives it its title. Holds at most one toggle row: the list has one switch.
// Main thread only.
class DebugCategoryDetailViewController : public uikit::UITableViewController {
public:
    using RowItem = SheetViewController::RowItem;

    static std::shared_ptr<DebugCategoryDetailViewController> make(std::vector<RowItem> items);

    const std::vector<RowItem>& items() const { return items_; }
    // The list's switch, while a cell shows it.
    std::shared_ptr<uikit::UISwitch> debugToggle() const { return debugToggle_.lock(); }

    int numberOfRows(uikit::UITableView& tableView, int section) override;
    std::shared_ptr<uikit::UITableViewCell> cellForRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) override;
    void didSelectRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) override;

    // The switch's action: runs the action of the row the switch is tagged
    // with. The new position is not passed on; the action reads what it needs.
    void toggleSwitched(uikit::UISwitch& toggle);

protected:
    void viewDidLoad() override;

private:
    explicit DebugCategoryDetailViewController(std::vector<RowItem> items);

    const std::vector<RowItem> items_;
    std::weak_ptr<uikit::UISwitch> debugToggle_;
};

}  // namespace vc
