/*
 * Keeps a dictionary as one vector sorted by key bytes, and turns dictionaries and values into
 * JSON. The constructors establish the order and the uniqueness of keys; lookup and insertion rely
 * on both for their binary search, and equality relies on them to compare entry by entry. The two
 * to_json overloads call each other, so nested lists and dictionaries convert to any depth.
 */
#include "VeloraCloudCommon/AnyValue.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/DateText.hpp"

namespace vccommon {

namespace {

bool keyLess(const AnyDictionary::Entry& entry, std::string_view key) { return entry.first.view() < key; }

}  // namespace

AnyDictionary::AnyDictionary(std::initializer_list<Entry> entries)
    : AnyDictionary(std::vector<Entry>(entries.begin(), entries.end())) {}

AnyDictionary::AnyDictionary(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // Looks for a neighbour pair that is not strictly rising, which catches both a wrong order and
    // a repeated key, so input that is already in form skips the sorting.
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
            // Everything before `it` is sorted. upper_bound finds the place after any equal key,
            // and the rotate moves the entry there, which keeps equal keys in their given order.
            std::rotate(std::upper_bound(entries_.begin(), it, *it, byKey), it, std::next(it));
        }
    } else {
        std::stable_sort(entries_.begin(), entries_.end(), byKey);
    }
    // Keeps the last entry of each run of equal keys and closes the gaps: b=1, a=2, b=3 sorts to
    // a=2, b=1, b=3 and ends as a=2, b=3.
    auto kept = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        auto next = std::next(it);
        if (next != entries_.end() && next->first == it->first) {
            continue;
        }
        // An entry already in its place must not be moved onto itself.
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    entries_.erase(kept, entries_.end());
}

const AnyValue* AnyDictionary::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, keyLess);
    if (it == entries_.end() || it->first != key) {
        return nullptr;
    }
    return &it->second;
}

void AnyDictionary::insertOrAssign(DictionaryKey key, AnyValue value) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key.view(), keyLess);
    // When the key is absent, lower_bound has given the place where inserting it keeps the order.
    if (it != entries_.end() && it->first == key) {
        it->second = std::move(value);
        return;
    }
    entries_.insert(it, Entry{std::move(key), std::move(value)});
}

std::vector<std::string> AnyDictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        keys.emplace_back(entry.first.view());
    }
    return keys;
}

bool operator==(const AnyDictionary& a, const AnyDictionary& b) { return a.entries_ == b.entries_; }

void to_json(nlohmann::json& json, const AnyDictionary& dictionary) {
    // Set first, so that an empty dictionary gives {} and not null; the empty list below gives []
    // the same way.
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
                json = std::isfinite(held) ? nlohmann::json(held) : nlohmann::json(nullptr);
            } else if constexpr (std::is_same_v<T, foundation::Date>) {
                json = foundation::formatDate(held, foundation::DateTextForm::iso8601(true));
            } else if constexpr (std::is_same_v<T, AnyList>) {
                json = nlohmann::json::array();
                for (const AnyValue& element : held) {
                    json.push_back(element);
                }
            } else {
                // Booleans, integers and texts convert directly; a dictionary goes through its own
                // to_json.
                json = held;
            }
        },
        value.storage());
}

}  // namespace vccommon
