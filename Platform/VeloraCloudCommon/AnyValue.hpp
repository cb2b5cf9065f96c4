#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
#include <initializer_list>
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

// Text keys to values, kept sorted by key (byte order) with each key once:
// what a record of any type becomes when code that does not know its type
// (the debug browser, a host's own tools) shows or copies it.
class AnyDictionary {
public:
    using Entry = std::pair<DictionaryKey, AnyValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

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
    bool empty() const;
    // In key order.
    const_iterator begin() const;
    const_iterator end() const;
    std::vector<std::string> keys() const;

    friend bool operator==(const AnyDictionary& a, const AnyDictionary& b);

private:
    std::vector<Entry> entries_;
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

// Defined here, where AnyValue is complete: a dictionary's entries hold one.
inline AnyDictionary::AnyDictionary(SortedUniqueKeys, std::vector<Entry> entries) : entries_(std::move(entries)) {}
inline std::size_t AnyDictionary::size() const { return entries_.size(); }
inline bool AnyDictionary::empty() const { return entries_.empty(); }
inline AnyDictionary::const_iterator AnyDictionary::begin() const { return entries_.begin(); }
inline AnyDictionary::const_iterator AnyDictionary::end() const { return entries_.end(); }

// JSON form: null, booleans, numbers, texts, arrays and objects as themselves;
// a date as its internet date-time text in GMT with milliseconds
// ("2024-05-01T10:00:00.123Z"). A double that is not finite becomes null.
void to_json(nlohmann::json& json, const AnyValue& value);
void to_json(nlohmann::json& json, const AnyDictionary& dictionary);

}  // namespace vccommon
