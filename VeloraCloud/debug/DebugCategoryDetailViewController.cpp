/*
 * Shows a fixed list of debug rows and runs a row's action when it is used. Plain rows act on a
 * tap through didSelectRow; the toggle row ignores taps and acts through its switch, which carries
 * its row index as a tag so that toggleSwitched can find the same item. viewDidLoad registers the
 * cell identifier that cellForRow later dequeues.
 */
#include "VeloraCloud/debug/DebugCategoryDetailViewController.hpp"

namespace vc {

namespace {

constexpr char kCellIdentifier[] = "DetailCell";

}  // namespace

// The constructor is private, which rules out std::make_shared. The list must be owned by a
// shared_ptr, since cellForRow relies on weak_from_this.
std::shared_ptr<DebugCategoryDetailViewController> DebugCategoryDetailViewController::make(std::vector<RowItem> items) {
    return std::shared_ptr<DebugCategoryDetailViewController>(new DebugCategoryDetailViewController(std::move(items)));
}

DebugCategoryDetailViewController::DebugCategoryDetailViewController(std::vector<RowItem> items)
    : UITableViewController(uikit::UITableView::Style::insetGrouped), items_(std::move(items)) {}

void DebugCategoryDetailViewController::viewDidLoad() { tableView()->registerCell(kCellIdentifier); }

int DebugCategoryDetailViewController::numberOfRows(uikit::UITableView&, int) { return static_cast<int>(items_.size()); }

std::shared_ptr<uikit::UITableViewCell> DebugCategoryDetailViewController::cellForRow(uikit::UITableView& tableView,
                                                                                      uikit::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
    const auto& item = items_.at(static_cast<std::size_t>(indexPath.row));
    cell->textLabel()->setText(item.title);
    cell->textLabel()->setTextColor(item.titleColor.value_or(uikit::UIColor::label()));
    // Cells are reused, so both branches set the accessory view, accessory type and selection
    // style. Otherwise a plain row could inherit the switch from the cell's earlier use.
    if (!item.isToggle) {
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(uikit::UITableViewCell::AccessoryType::disclosureIndicator);
        cell->setSelectionStyle(uikit::UITableViewCell::SelectionStyle::defaultStyle);
        return cell;
    }
    // The list holds the switch weakly and the cell owns it as its accessory view. Once no one
    // holds it, the next pass makes a new one.
    auto toggle = debugToggle_.lock();
    if (!toggle) {
        toggle = std::make_shared<uikit::UISwitch>();
        // Set once at creation; this stays right because the items never change and at most one of
        // them is a toggle.
        toggle->setTag(indexPath.row);
        // A strong pointer would form a cycle from the list through its table, cell and switch
        // back to the list.
        std::weak_ptr<uikit::UIViewController> weak = weak_from_this();
        toggle->addValueChangedAction([weak](uikit::UISwitch& flipped) {
            if (auto list = std::static_pointer_cast<DebugCategoryDetailViewController>(weak.lock())) {
                list->toggleSwitched(flipped);
            }
        });
        debugToggle_ = toggle;
    }
    // The position is read again each time the cell is built, so reloading the row shows the
    // current state. A row without isOn shows as off.
    toggle->setOn(item.isOn && item.isOn());
    cell->setAccessoryType(uikit::UITableViewCell::AccessoryType::none);
    cell->setAccessoryView(toggle);
    cell->setSelectionStyle(uikit::UITableViewCell::SelectionStyle::none);
    return cell;
}

void DebugCategoryDetailViewController::didSelectRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) {
    tableView.deselectRow(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(items_.size())) {
        return;
    }
    const auto& item = items_[static_cast<std::size_t>(indexPath.row)];
    // A toggle row changes only through its switch.
    if (item.isToggle || !item.action) {
        return;
    }
    // The action may close the sheet and with it this list.
    const auto action = item.action;
    action();
}

void DebugCategoryDetailViewController::toggleSwitched(uikit::UISwitch& toggle) {
    const int index = toggle.tag();
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    // Copied before the call, as in didSelectRow, so the function survives even if running it
    // releases the list.
    if (const auto action = items_[static_cast<std::size_t>(index)].action) {
        action();
    }
}

}  // namespace vc
