#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/MFMailComposeViewController.hpp"
#include "UIKit/UIColor.hpp"
#include "UIKit/UITableView.hpp"
#include "UIKit/UIViewController.hpp"
#include "VeloraCloud/debug/DebugScreenHooks.hpp"
#include "VeloraCloud/debug/SheetViewModel.hpp"

namespace vc {

// The debug menu: under "Debug Menu", a header with the basic state text and
// one row per category of debug actions; a category either acts at once or
// opens its rows in a DebugCategoryDetailViewController. The overlay makes
// one per tap, sets `viewModel`, and presents it as the root of a navigation
// controller. The header and the categories are built once, when the view
// loads, from the hooks and the database-operations slot as they are then.
// Main thread only.
class SheetViewController : public uikit::UIViewController,
                            public uikit::UITableViewDataSource,
                            public uikit::UITableViewDelegate,
                            public uikit::MFMailComposeViewControllerDelegate {
public:
    // One row of a category.
    struct RowItem {
        std::string title;
        // None: the label colour.
        std::optional<uikit::UIColor> titleColor;
        // Runs when the row is chosen or, for a toggle row, when its switch flips.
        std::function<void()> action = {};
        bool isToggle = false;
        // The switch's position, asked whenever the row is shown; none: off.
        std::function<bool()> isOn = {};
    };

    static std::shared_ptr<SheetViewController> make(DebugScreenHooks hooks);

    // Set by the overlay before the menu is shown. Without one the header is
    // empty and the log rows do nothing.
    std::shared_ptr<SheetViewModel> viewModel;

    // The category list; on screen once the basic state text has been read.
    const std::shared_ptr<uikit::UITableView>& tableView() const { return tableView_; }
    bool isTableInstalled() const { return tableInstalled_; }
    const std::string& debugText() const { return debugText_; }

    // The navigation bar's buttons. Both dismissals close what the menu
    // presents when it presents something, else the whole sheet.
    void dismissSheet();
    void clearCloudData();
    void dismissPresentedVC();

    int numberOfRows(uikit::UITableView& tableView, int section) override;
    std::shared_ptr<uikit::UITableViewCell> cellForRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) override;
    void didSelectRow(uikit::UITableView& tableView, uikit::IndexPath indexPath) override;

    void mailComposeControllerDidFinish(uikit::MFMailComposeViewController& controller, uikit::MFMailComposeResult result,
                                        std::exception_ptr error) override;

    // What "Reset" runs; the default is VeloraCloud::shared().debug_clearCloudData().
    void setCloudDataClearingForTesting(std::function<void()> clear);
    // The choices the HUD's option rows send; the default is the mock content's.
    void setHUDPickerOptionsForTesting(std::vector<std::string> options);

protected:
    void viewDidLoad() override;

private:
    struct Category {
        std::string title;
        std::vector<RowItem> items;
        // When present, choosing the category runs it instead of opening the rows.
        std::function<void()> directAction;
    };

    explicit SheetViewController(DebugScreenHooks hooks);

    std::shared_ptr<SheetViewController> self();
    // An action that runs `body` on the menu while it exists, and does nothing after.
    std::function<void()> onMenu(std::function<void(SheetViewController&)> body);
    // Builds a text off the main thread, then hands it to `use` on the main
    // queue; the menu is kept until then, also when the sheet closes meanwhile.
    void withText(std::function<std::string()> build, std::function<void(SheetViewController&, std::string)> use);

    void buildCategories();
    void installTable();
    std::vector<RowItem> hudRows();

    void emailLogs();
    void copyLogs();
    void presentSubScreen(std::shared_ptr<uikit::UIViewController> screen, const std::string& title);
    // Closes the whole debug sheet; `then` runs once the dismissal has ended.
    void dismissWholeSheet(std::function<void()> then);

    std::shared_ptr<uikit::UITableView> tableView_;
    std::vector<Category> categories_;
    std::string debugText_;
    DebugScreenHooks hooks_;
    bool tableInstalled_ = false;
    std::function<void()> clearCloudData_;
    std::vector<std::string> pickerOptions_;
};

}  // namespace vc
