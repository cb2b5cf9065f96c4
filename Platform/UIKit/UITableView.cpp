/*
 * Loads a table's cells from its data source on first use and recycles them across reloads.
 * reloadData moves the current cells into pools by identifier and marks the table unloaded; the
 * next query runs ensureCells, whose cellForRow calls can dequeue from those pools. The selection
 * is stored apart from the cells and survives a reload.
 */
#include "UIKit/UITableView.hpp"

#include <stdexcept>

namespace uikit {

UITableViewCell::UITableViewCell(Style, std::string reuseIdentifier)
    : UIView(CGRect{0, 0, 390, 44}), reuseIdentifier_(std::move(reuseIdentifier)), textLabel_(std::make_shared<UILabel>()) {}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) { accessoryView_ = std::move(view); }

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& reuseIdentifier, IndexPath) {
    auto& pool = reusable_[reuseIdentifier];
    if (!pool.empty()) {
        // Oldest first, so a reloaded row tends to get the cell it had.
        auto cell = pool.front();
        pool.erase(pool.begin());
        // Only recycled cells get this call; a cell fresh from the factory below does not.
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(reuseIdentifier);
    if (factory == factories_.end()) {
        throw std::invalid_argument("no cell registered under \"" + reuseIdentifier + "\"");
    }
    return factory->second();
}

void UITableView::reloadData() {
    for (auto& section : cells_) {
        for (auto& cell : section) {
            if (cell) {
                reusable_[cell->reuseIdentifier()].push_back(cell);
            }
        }
    }
    cells_.clear();
    headers_.clear();
    loaded_ = false;
}

void UITableView::ensureCells() {
    // loading_ stops recursion: a data source that queries the table from inside its own callbacks
    // sees an empty table instead of starting a second load.
    if (loaded_ || loading_) {
        return;
    }
    auto source = dataSource();
    if (!source) {
        // The table stays unloaded here, so a data source set later is picked up by the next
        // query.
        return;
    }
    loading_ = true;
    // A negative count is taken as zero, which also keeps the cast to size_t below in range.
    const int sections = std::max(0, source->numberOfSections(*this));
    std::vector<std::vector<std::shared_ptr<UITableViewCell>>> cells(static_cast<std::size_t>(sections));
    std::vector<std::optional<std::string>> headers;
    for (int s = 0; s < sections; ++s) {
        headers.push_back(source->titleForHeader(*this, s));
        const int rows = std::max(0, source->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            cells[static_cast<std::size_t>(s)].push_back(source->cellForRow(*this, {s, r}));
        }
    }
    cells_ = std::move(cells);
    headers_ = std::move(headers);
    loading_ = false;
    loaded_ = true;
    // Pools last for one load. If ten rows shrink to four under one identifier, the six cells left
    // over are released here.
    reusable_.clear();
}

int UITableView::numberOfSections() {
    ensureCells();
    return static_cast<int>(cells_.size());
}

int UITableView::numberOfRows(int section) {
    ensureCells();
    if (section < 0 || section >= static_cast<int>(cells_.size())) {
        return 0;
    }
    return static_cast<int>(cells_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(IndexPath indexPath) {
    // numberOfRows loads the table and returns 0 for a section out of range, so this one test
    // covers both indices before the unchecked access below.
    if (indexPath.row < 0 || indexPath.row >= numberOfRows(indexPath.section)) {
        return nullptr;
    }
    return cells_[static_cast<std::size_t>(indexPath.section)][static_cast<std::size_t>(indexPath.row)];
}

std::vector<IndexPath> UITableView::indexPathsForRows() {
    std::vector<IndexPath> paths;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRows(s); ++r) {
            paths.push_back({s, r});
        }
    }
    return paths;
}

std::optional<std::string> UITableView::headerTitle(int section) {
    ensureCells();
    if (section < 0 || section >= static_cast<int>(headers_.size())) {
        return std::nullopt;
    }
    return headers_[static_cast<std::size_t>(section)];
}

void UITableView::sendSelectRow(IndexPath indexPath) {
    if (!cellForRow(indexPath)) {
        return;
    }
    // Set before the delegate runs, so that didSelectRow can read the selection or clear it with
    // deselectRow.
    selected_ = indexPath;
    // Keeps the table alive if the delegate drops the last other reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate()) {
        d->didSelectRow(*this, indexPath);
    }
}

void UITableView::deselectRow(IndexPath indexPath, bool) {
    // Deselecting a row other than the selected one changes nothing.
    if (selected_ == indexPath) {
        selected_.reset();
    }
}

std::shared_ptr<UITableView> UITableViewController::tableView() {
    // The cast is unchecked and relies on the view being the UITableView that loadView sets.
    return std::static_pointer_cast<UITableView>(view());
}

void UITableViewController::loadView() {
    auto table = std::make_shared<UITableView>(style_, CGRect{0, 0, 390, 844});
    // Needs a controller owned by a shared_ptr. The table holds it weakly as data source and
    // delegate, so the two do not keep each other alive.
    auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    setView(table);
}

}  // namespace uikit
