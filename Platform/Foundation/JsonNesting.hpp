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

// Builds the tree as the plain parser does, but refuses the first array or
// object past the limit, so deep text is turned away in the same single pass
// that would have built it.
class JsonNestingBoundedBuilder final {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    JsonNestingBoundedBuilder(nlohmann::json& root, std::size_t limit) : builder_(root, false), limit_(limit) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return builder_.number_float(value, text); }
    bool string(string_t& value) { return builder_.string(value); }
    bool binary(binary_t& value) { return builder_.binary(value); }
    bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
    bool key(string_t& value) { return builder_.key(value); }
    bool end_object() { return --depth_, builder_.end_object(); }
    bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
    bool end_array() { return --depth_, builder_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return builder_.parse_error(position, token, error);
    }

    bool tooDeep() const { return tooDeep_; }
    bool failed() const { return tooDeep_ || builder_.is_errored(); }

private:
    bool enter() {
        if (++depth_ <= limit_) {
            return true;
        }
        tooDeep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder_;
    std::size_t limit_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace detail

// Text from outside parsed once: `value` is discarded when the text is not
// JSON or when it nests deeper than the limit (`tooDeep` tells which).
struct BoundedJson {
    nlohmann::json value;
    bool tooDeep = false;
};

// Parses `text` as nlohmann::json::parse(text, nullptr, false) does, except
// that an array or object opened past `limit` levels ends the parse: what
// comes back can then be copied, compared and written without exhausting the
// stack.
inline BoundedJson parseJsonWithinNesting(std::string_view text, std::size_t limit = kMaxJsonNesting) {
    BoundedJson parsed;
    detail::JsonNestingBoundedBuilder builder(parsed.value, limit);
    nlohmann::json::sax_parse(text, &builder);
    if (builder.failed()) {
        parsed.value = nlohmann::json(nlohmann::json::value_t::discarded);
        parsed.tooDeep = builder.tooDeep();
    }
    return parsed;
}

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
