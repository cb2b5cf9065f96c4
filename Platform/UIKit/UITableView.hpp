#pragma once

#include "UIKit/UILabel.hpp"
#include "UIKit/UIView.hpp"
#include "UIKit/UIViewController.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

class UITableView;

struct IndexPath {
    int section = 0;
    int row = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class UITableViewCell : public UIView {
public:
    enum class Style { defaultStyle, value1, subtitle };
    enum class AccessoryType { none, disclosureIndicator, checkmark };
    enum class SelectionStyle { none, defaultStyle };

    explicit UITableViewCell(Style style = Style::defaultStyle, std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The cell's main text.
    const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
    AccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(AccessoryType type) { accessoryType_ = type; }
    // A view in place of the accessory type (a UISwitch, say).
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}

private:
    std::string reuseIdentifier_;
    std::shared_ptr<UILabel> textLabel_;
    AccessoryType accessoryType_ = AccessoryType::none;
    std::shared_ptr<UIView> accessoryView_;
    SelectionStyle selectionStyle_ = SelectionStyle::defaultStyle;
};

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSections(UITableView&) { return 1; }
    virtual int numberOfRows(UITableView& tableView, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRow(UITableView& tableView, IndexPath indexPath) = 0;
    virtual std::optional<std::string> titleForHeader(UITableView&, int) { return std::nullopt; }
};

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    virtual void didSelectRow(UITableView&, IndexPath) {}
};

// Rows in sections, asked of the data source. All rows are materialised (a
// debug list is short): the table asks for every cell on its first use after
// reloadData and keeps them as its visible cells; a cell dequeued later
// reuses one of the previous round with the same identifier. Data source and
// delegate are held weakly, as in UIKit.
class UITableView : public UIView {
public:
    enum class Style { plain, grouped, insetGrouped };
    static constexpr CGFloat automaticDimension = -1;

    explicit UITableView(Style style = Style::plain, CGRect frame = {}) : UIView(frame), style_(style) {}

    Style style() const { return style_; }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }

    // Cells: register a class (as a factory) under an identifier, then
    // dequeue in cellForRow.
    template <typename Cell = UITableViewCell>
    void registerCell(const std::string& reuseIdentifier) {
        factories_[reuseIdentifier] = [reuseIdentifier] {
            return std::make_shared<Cell>(UITableViewCell::Style::defaultStyle, reuseIdentifier);
        };
    }
    // A reused or new cell; throws std::invalid_argument for an unregistered identifier.
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath indexPath);

    void reloadData();
    int numberOfSections();
    int numberOfRows(int section);
    // The visible cell of a row (nullptr outside the table).
    std::shared_ptr<UITableViewCell> cellForRow(IndexPath indexPath);
    // Every row's index path, in order.
    std::vector<IndexPath> indexPathsForRows();
    std::optional<std::string> headerTitle(int section);

    // What a click on a row does: selects it and tells the delegate.
    void sendSelectRow(IndexPath indexPath);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void deselectRow(IndexPath indexPath, bool animated);

    const std::shared_ptr<UIView>& tableHeaderView() const { return header_; }
    void setTableHeaderView(std::shared_ptr<UIView> header) { header_ = std::move(header); }

    CGFloat estimatedRowHeight = 44;
    CGFloat rowHeight = automaticDimension;
    bool alwaysBounceVertical = false;

private:
    void ensureCells();

    Style style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    std::map<std::string, std::function<std::shared_ptr<UITableViewCell>()>> factories_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusable_;
    std::vector<std::vector<std::shared_ptr<UITableViewCell>>> cells_;
    std::vector<std::optional<std::string>> headers_;
    bool loaded_ = false;
    bool loading_ = false;
    std::optional<IndexPath> selected_;
    std::shared_ptr<UIView> header_;
};

// A controller whose view is a table, with itself as data source and delegate.
class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit UITableViewController(UITableView::Style style = UITableView::Style::plain) : style_(style) {}

    std::shared_ptr<UITableView> tableView();

protected:
    void loadView() override;

private:
    UITableView::Style style_;
};

}  // namespace uikit
