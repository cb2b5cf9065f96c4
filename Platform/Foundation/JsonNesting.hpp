#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

// Parsing, copying, comparing and writing a JSON value all recurse once per
// level, so a value nested deep enough ends the process by exhausting the
// stack. Text from outside (a file, a network answer, a request body) is
// measured against this limit before anything builds or walks a tree of it.
inline constexpr std::size_t kMaxJsonNesting = 256;

namespace detail {

// Counts nesting without building anything, and stops at the first level past
// the limit, so text nested arbitrarily deep costs nothing but the scan.
class JsonNestingScan final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit JsonNestingScan(std::size_t limit) : limit_(limit) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_ <= limit_; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= limit_; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        malformed_ = true;
        return false;
    }

    bool tooDeep() const { return !malformed_ && depth_ > limit_; }

private:
    std::size_t limit_;
    std::size_t depth_ = 0;
    bool malformed_ = false;
};

}  // namespace detail

// True when `text` opens more than `limit` arrays or objects inside each
// other. Text that is not JSON is not too deep: parsing it reports what is
// wrong.
inline bool jsonNestsDeeperThan(std::string_view text, std::size_t limit = kMaxJsonNesting) {
    detail::JsonNestingScan scan(limit);
    nlohmann::json::sax_parse(text, &scan);
    return scan.tooDeep();
}

// The nesting depth of `value` (a scalar is 0), counted without recursion and
// stopping once past `limit`.
inline std::size_t jsonNestingDepth(const nlohmann::json& value, std::size_t limit = kMaxJsonNesting) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty() && deepest <= limit) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

}  // namespace foundation
