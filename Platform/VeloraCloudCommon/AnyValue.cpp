/*
 * Implements a key-ordered dictionary in two forms, the compact table that can back many of them,
 * and their conversion to JSON. A dictionary either owns a sorted vector of entries or points at
 * one row of a shared table, and reads work on both forms. The first write turns a row into owned
 * entries. A table is filled row by row, storing only the values present plus a bit mask of their
 * columns, and is then handed out as one dictionary per row.
 */
#include "VeloraCloudCommon/AnyValue.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/DateText.hpp"

namespace vccommon {

namespace {

// Compares an entry with plain text, so a search needs no DictionaryKey built for it.
bool keyLess(const AnyDictionary::Entry& entry, std::string_view key) { return entry.first.view() < key; }

}  // namespace

AnyDictionary::AnyDictionary(std::initializer_list<Entry> entries)
    : AnyDictionary(std::vector<Entry>(entries.begin(), entries.end())) {}

AnyDictionary::AnyDictionary(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // Looks for a neighbour pair that is not strictly increasing, which catches equal keys as well
    // as wrong order. Input already in order skips both sorting and removal of duplicates.
    const bool sortedAndUnique = std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                                     return !(a.first < b.first);
                                 }) == entries_.end();
    if (sortedAndUnique) {
        return;
    }
    // Stable, so that of two equal keys the later one is last and survives.
    // A record's few fields sort by insertion without the buffer that
    // stable_sort allocates.
    auto byKey = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (entries_.size() <= 32) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            std::rotate(std::upper_bound(entries_.begin(), it, *it, byKey), it, std::next(it));
        }
    } else {
        std::stable_sort(entries_.begin(), entries_.end(), byKey);
    }
    auto kept = entries_.begin();
    // Keeps the last entry of each run of equal keys. For b:1, a:2, b:3 the sorted order is a:2,
    // b:1, b:3; b:1 is skipped and a:2, b:3 remain.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        auto next = std::next(it);
        if (next != entries_.end() && next->first == it->first) {
            continue;
        }
        // Without this check an entry already in place would be moved onto itself.
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    entries_.erase(kept, entries_.end());
}

const AnyValue* AnyDictionary::find(std::string_view key) const {
    if (table_) {
        // A row stores no gaps, so the value's position is the number of filled columns before it.
        // A key that is no column yields width(), which must be ruled out before the mask is read.
        const std::size_t column = table_->column(key);
        return column < table_->width() && table_->present(row_, column)
                   ? table_->rowValues_[row_] + table_->filledBefore(row_, column)
                   : nullptr;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    if (it == entries_.end() || it->first != key) {
        return nullptr;
    }
    return &it->second;
}

// Copies the row's entries out, leaving the table and its other rows untouched. The loop reads
// through table_, so that is released only afterwards.
void AnyDictionary::detach() {
    if (!table_) {
        return;
    }
    std::vector<Entry> entries;
    for (const auto& [key, value] : *this) {
        entries.emplace_back(key, value);
    }
    entries_ = std::move(entries);
    table_.reset();
    row_ = 0;
}

void AnyDictionary::insertOrAssign(DictionaryKey key, AnyValue value) {
    detach();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key.view(), keyLess);
    if (it != entries_.end() && it->first == key) {
        it->second = std::move(value);
        return;
    }
    entries_.insert(it, Entry{std::move(key), std::move(value)});
}

std::size_t AnyDictionary::size() const {
    if (!table_) {
        return entries_.size();
    }
    return table_->filledBefore(row_, table_->width());
}

std::vector<std::string> AnyDictionary::keys() const {
    std::vector<std::string> keys;
    // For a table row the width is only an upper bound, since columns may be unfilled.
    keys.reserve(table_ ? table_->width() : entries_.size());
    for (const auto& entry : *this) {
        keys.emplace_back(entry.first.view());
    }
    return keys;
}

bool operator==(const AnyDictionary& a, const AnyDictionary& b) {
    if (!a.table_ && !b.table_) {
        return a.entries_ == b.entries_;
    }
    // At least one side is a table row. Both sides iterate in key order, so comparing pair by pair
    // is enough.
    auto left = a.begin();
    auto right = b.begin();
    for (; left != a.end() && right != b.end(); ++left, ++right) {
        const auto [leftKey, leftValue] = *left;
        const auto [rightKey, rightValue] = *right;
        if (leftKey != rightKey || leftValue != rightValue) {
            return false;
        }
    }
    // If one side ran out first, it is merely a prefix of the other and they differ.
    return left == a.end() && right == b.end();
}

namespace {

// Values per block: large enough that blocks are few, small enough that a
// short read does not hold much unused room.
constexpr std::size_t kBlockValues = 4096;

}  // namespace

AnyDictionaryTable::AnyDictionaryTable(std::vector<DictionaryKey> columns, std::size_t expectedRows)
    : columns_(std::move(columns)), words_((columns_.size() + 63) / 64) {
    masks_.reserve(expectedRows * words_);
    rowValues_.reserve(expectedRows);
}

void AnyDictionaryTable::addRow() {
    // Rows keep raw pointers into a block, so a block must never grow past its reserved room. A
    // new one starts unless a completely filled row still fits: with 4096 places and full rows of
    // 10, 409 rows leave 6 places, and the next row opens a new block.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < width()) {
        blocks_.emplace_back().reserve(std::max(kBlockValues, width()));
    }
    rowValues_.push_back(blocks_.back().data() + blocks_.back().size());
    masks_.resize(masks_.size() + words_, 0);
    nextColumn_ = 0;
}

// Values are found by counting mask bits, so they must be stored in column order; a repeated or
// earlier column would shift the lookups.
void AnyDictionaryTable::checkNext(std::size_t column) const {
    if (rowValues_.empty() || column < nextColumn_ || column >= width()) {
        throw std::logic_error("a table row's columns are filled in increasing order, each once");
    }
}

void AnyDictionaryTable::markFilled(std::size_t column) {
    // Column 70, for example, is bit 6 of the row's second word.
    masks_[(rowValues_.size() - 1) * words_ + column / 64] |= std::uint64_t{1} << (column % 64);
    nextColumn_ = column + 1;
}

// With columns 0, 2 and 5 filled, asking for column 5 keeps the bits below it, 0 and 2, and gives
// 2.
std::size_t AnyDictionaryTable::filledBefore(std::size_t row, std::size_t column) const {
    const std::uint64_t* mask = &masks_[row * words_];
    std::size_t count = 0;
    for (std::size_t word = 0; word < column / 64; ++word) {
        count += static_cast<std::size_t>(std::popcount(mask[word]));
    }
    // At a multiple of 64 the whole words already cover everything. Reading on when column equals
    // the width would leave this row's mask.
    if (column % 64 != 0) {
        const std::uint64_t below = (std::uint64_t{1} << (column % 64)) - 1;
        count += static_cast<std::size_t>(std::popcount(mask[column / 64] & below));
    }
    return count;
}

// Binary search, so the columns must be sorted by key. Returns width() when the key is absent.
std::size_t AnyDictionaryTable::column(std::string_view key) const {
    auto it = std::lower_bound(columns_.begin(), columns_.end(), key,
                               [](const DictionaryKey& column, std::string_view wanted) { return column.view() < wanted; });
    return it != columns_.end() && it->view() == key ? static_cast<std::size_t>(it - columns_.begin()) : width();
}

std::vector<AnyDictionary> AnyDictionaryTable::rows(std::shared_ptr<AnyDictionaryTable> table) {
    // Room mostly unused goes back once the rows are known.
    if (table->rowValues_.size() < table->rowValues_.capacity() / 2) {
        // Moves only the row pointers and masks; the values stay where the pointers expect them.
        table->rowValues_.shrink_to_fit();
        table->masks_.shrink_to_fit();
    }
    std::vector<AnyDictionary> rows;
    rows.reserve(table->rowCount());
    // Each dictionary shares ownership, so the table lives as long as any row still refers to it.
    std::shared_ptr<const AnyDictionaryTable> shared = std::move(table);
    for (std::size_t row = 0; row < shared->rowCount(); ++row) {
        rows.push_back(AnyDictionary(shared, row));
    }
    return rows;
}

void to_json(nlohmann::json& json, const AnyDictionary& dictionary) {
    // Makes an empty dictionary an empty object rather than null.
    json = nlohmann::json::object();
    for (const auto& [key, value] : dictionary) {
        json[std::string(key.view())] = value;
    }
}

void to_json(nlohmann::json& json, const AnyValue& value) {
    std::visit(
        [&json](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, AnyValue::Null>) {
                json = nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity, so these become null.
                json = std::isfinite(held) ? nlohmann::json(held) : nlohmann::json(nullptr);
            } else if constexpr (std::is_same_v<T, foundation::Date>) {
                json = foundation::formatDate(held, foundation::DateTextForm::iso8601(true));
            } else if constexpr (std::is_same_v<T, AnyList>) {
                // An empty list thus stays an array; elements convert recursively through this
                // function.
                json = nlohmann::json::array();
                for (const AnyValue& element : held) {
                    json.push_back(element);
                }
            } else {
                json = held;
            }
        },
        value.storage());
}

}  // namespace vccommon
