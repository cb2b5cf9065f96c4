#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.hpp"

namespace vccommon {

class AnyValue;

// A list of values of any kind.
using AnyList = std::vector<AnyValue>;

// A dictionary's key: its own copy of a text, or a view of a text that lives
// as long as the program (a record's column names), which costs no copy.
class DictionaryKey {
public:
    DictionaryKey(std::string text) : owned_(std::move(text)), view_(owned_) {}
    DictionaryKey(const char* text) : DictionaryKey(std::string(text)) {}
    // `text` must outlive every copy of the key.
    static DictionaryKey lasting(std::string_view text) { return DictionaryKey(text, Lasting{}); }

    DictionaryKey(const DictionaryKey& other) : owned_(other.owned_), view_(other.ownsText() ? std::string_view(owned_) : other.view_) {}
    DictionaryKey(DictionaryKey&& other) noexcept
        : owned_(std::move(other.owned_)), view_(other.ownsText() ? std::string_view(owned_) : other.view_) {
        other.view_ = other.owned_;
    }
    DictionaryKey& operator=(const DictionaryKey& other) {
        if (this != &other) {
            owned_ = other.owned_;
            view_ = other.ownsText() ? std::string_view(owned_) : other.view_;
        }
        return *this;
    }
    DictionaryKey& operator=(DictionaryKey&& other) noexcept {
        if (this != &other) {
            const bool owns = other.ownsText();
            owned_ = std::move(other.owned_);
            view_ = owns ? std::string_view(owned_) : other.view_;
            other.view_ = other.owned_;
        }
        return *this;
    }

    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }

    friend bool operator==(const DictionaryKey& a, const DictionaryKey& b) { return a.view_ == b.view_; }
    friend auto operator<=>(const DictionaryKey& a, const DictionaryKey& b) { return a.view_ <=> b.view_; }

private:
    struct Lasting {};
    DictionaryKey(std::string_view text, Lasting) : view_(text) {}
    bool ownsText() const { return view_.data() == owned_.data(); }

    std::string owned_;
    std::string_view view_;
};

class AnyDictionaryTable;

// Text keys to values, kept sorted by key (byte order) with each key once:
// what a record of any type becomes when code that does not know its type
// (the debug browser, a host's own tools) shows or copies it. A dictionary is
// either its own list of entries or one row of a shared, unchangeable table
// (see AnyDictionaryTable); a change to a row first copies it out.
class AnyDictionary {
public:
    using Entry = std::pair<DictionaryKey, AnyValue>;
    // What iterating gives: the key and the value of one entry.
    using EntryView = std::pair<const DictionaryKey&, const AnyValue&>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EntryView;
        using difference_type = std::ptrdiff_t;
        using reference = EntryView;
        using pointer = void;

        const_iterator() = default;
        EntryView operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        friend class AnyDictionary;
        const_iterator(const AnyDictionary* dictionary, std::size_t index);
        void skipAbsent();

        const AnyDictionary* dictionary_ = nullptr;
        // The entry, or in a table row the column and which of the row's
        // values is that column's.
        std::size_t index_ = 0;
        std::size_t value_ = 0;
    };

    AnyDictionary() = default;
    AnyDictionary(std::initializer_list<Entry> entries);
    // Takes entries in any order; a key given twice keeps its last value.
    explicit AnyDictionary(std::vector<Entry> entries);
    // Takes entries that are already in key order, each key once, as they
    // are (what a record's fields give): nothing is checked or sorted.
    struct SortedUniqueKeys {};
    AnyDictionary(SortedUniqueKeys, std::vector<Entry> entries);

    // The value under `key`, or null when there is none.
    const AnyValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of a present key.
    void insertOrAssign(DictionaryKey key, AnyValue value);

    std::size_t size() const;
    bool empty() const { return begin() == end(); }
    // In key order.
    const_iterator begin() const;
    const_iterator end() const;
    std::vector<std::string> keys() const;

    friend bool operator==(const AnyDictionary& a, const AnyDictionary& b);

private:
    friend class AnyDictionaryTable;
    AnyDictionary(std::shared_ptr<const AnyDictionaryTable> table, std::size_t row);
    // The row's entries as a list of its own, for a change.
    void detach();

    std::vector<Entry> entries_;
    std::shared_ptr<const AnyDictionaryTable> table_;
    std::size_t row_ = 0;
};

// One value of a dictionary: null, a boolean, a 64-bit integer, a double, a
// text, a date, a list or a dictionary. Each keeps its kind, so a reader can
// tell a date from the text it would be stored as, or 1 from true.
class AnyValue {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Storage = std::variant<Null, bool, std::int64_t, double, std::string, foundation::Date, AnyList, AnyDictionary>;

    AnyValue() = default;
    AnyValue(Null) {}
    AnyValue(bool value) : storage_(value) {}
    AnyValue(std::int64_t value) : storage_(value) {}
    AnyValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
    AnyValue(double value) : storage_(value) {}
    AnyValue(std::string value) : storage_(std::move(value)) {}
    AnyValue(const char* value) : storage_(std::string(value)) {}
    AnyValue(foundation::Date value) : storage_(value) {}
    AnyValue(AnyList value) : storage_(std::move(value)) {}
    AnyValue(AnyDictionary value) : storage_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<Null>(storage_); }
    // The value as T (one of Storage's kinds), or null when it is of another kind.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&storage_);
    }
    const Storage& storage() const { return storage_; }

    friend bool operator==(const AnyValue& a, const AnyValue& b) { return a.storage_ == b.storage_; }

private:
    Storage storage_;
};

// Many dictionaries with one set of keys, as a read of one table's rows
// gives them: the keys are kept once for all rows, and the values sit in a
// few large blocks, each row's after the one before and only the columns it
// fills, so the rows cost no allocation each and a table that grows never
// moves the values it holds. Build it row by row, then take its rows; the
// table is not changed after that.
class AnyDictionaryTable {
public:
    // `columns` in key order, each once; room is made for `expectedRows`.
    AnyDictionaryTable(std::vector<DictionaryKey> columns, std::size_t expectedRows);

    // Starts a row with every column absent.
    void addRow();
    // Fills a column of the row last added with an AnyValue or what one is
    // made from, built in place; a row's columns come in increasing order,
    // each once (std::logic_error otherwise).
    template <class Value>
    void set(std::size_t column, Value&& value) {
        checkNext(column);
        blocks_.back().emplace_back(std::forward<Value>(value));
        markFilled(column);
    }

    std::size_t rowCount() const { return rowValues_.size(); }

    // Every row as a dictionary that shares this table's storage.
    static std::vector<AnyDictionary> rows(std::shared_ptr<AnyDictionaryTable> table);

private:
    friend class AnyDictionary;
    std::size_t width() const { return columns_.size(); }
    bool present(std::size_t row, std::size_t column) const {
        return (masks_[row * words_ + column / 64] >> (column % 64) & 1U) != 0;
    }
    // How many columns before `column` the row fills: where the column's
    // value sits among the row's values.
    std::size_t filledBefore(std::size_t row, std::size_t column) const;
    // The column of `key`, or width() when there is none.
    std::size_t column(std::string_view key) const;
    // Throws unless `column` may be filled next in the last row.
    void checkNext(std::size_t column) const;
    // Marks `column`, whose value has just been added, filled in the last row.
    void markFilled(std::size_t column);

    std::vector<DictionaryKey> columns_;
    std::size_t words_;
    // Each block is given its room once and never grows past it, so the
    // rows' pointers into it stay valid.
    std::vector<std::vector<AnyValue>> blocks_;
    // Per row: which columns it fills (words_ words) and its first value.
    std::vector<std::uint64_t> masks_;
    std::vector<const AnyValue*> rowValues_;
    std::size_t nextColumn_ = 0;
};

// Defined here, where AnyValue is complete: a dictionary's entries hold one.
inline AnyDictionary::AnyDictionary(SortedUniqueKeys, std::vector<Entry> entries) : entries_(std::move(entries)) {}
inline AnyDictionary::AnyDictionary(std::shared_ptr<const AnyDictionaryTable> table, std::size_t row)
    : table_(std::move(table)), row_(row) {}
inline AnyDictionary::const_iterator AnyDictionary::begin() const { return const_iterator(this, 0); }
inline AnyDictionary::const_iterator AnyDictionary::end() const {
    return const_iterator(this, table_ ? table_->width() : entries_.size());
}
inline AnyDictionary::const_iterator::const_iterator(const AnyDictionary* dictionary, std::size_t index)
    : dictionary_(dictionary), index_(index) {
    skipAbsent();
}
inline void AnyDictionary::const_iterator::skipAbsent() {
    if (const AnyDictionaryTable* table = dictionary_->table_.get()) {
        while (index_ < table->width() && !table->present(dictionary_->row_, index_)) ++index_;
    }
}
inline AnyDictionary::EntryView AnyDictionary::const_iterator::operator*() const {
    if (const AnyDictionaryTable* table = dictionary_->table_.get()) {
        return {table->columns_[index_], table->rowValues_[dictionary_->row_][value_]};
    }
    const Entry& entry = dictionary_->entries_[index_];
    return {entry.first, entry.second};
}
inline AnyDictionary::const_iterator& AnyDictionary::const_iterator::operator++() {
    ++index_;
    ++value_;
    skipAbsent();
    return *this;
}

// JSON form: null, booleans, numbers, texts, arrays and objects as themselves;
// a date as its internet date-time text in GMT with milliseconds
// ("2024-05-01T10:00:00.123Z"). A double that is not finite becomes null.
void to_json(nlohmann::json& json, const AnyValue& value);
void to_json(nlohmann::json& json, const AnyDictionary& dictionary);

}  // namespace vccommon
