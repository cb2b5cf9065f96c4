#include "VeloraCloud/debug/JSONPrettifier.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include <nlohmann/json.hpp>

namespace vc {
namespace {

// Parsing, canonicalising and writing all recurse per level; past this depth
// the text is shown as it came rather than risking the stack.
constexpr int kMaxDepth = 256;

bool nestsWithinLimit(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// An element's place in a sorted array: the compact text of a one-element
// array holding it (keys are sorted already, as the value is canonical).
std::string sortText(const nlohmann::json& element) { return nlohmann::json::array({element}).dump(); }

void canonicalize(nlohmann::json& value) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            canonicalize(member);
        }
    } else if (value.is_array()) {
        std::vector<std::string> keys;
        keys.reserve(value.size());
        for (auto& element : value) {
            canonicalize(element);
            keys.push_back(sortText(element));
        }
        std::vector<std::size_t> order(value.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        nlohmann::json sorted = nlohmann::json::array();
        for (std::size_t index : order) {
            sorted.push_back(std::move(value[index]));
        }
        value = std::move(sorted);
    }
}

}  // namespace

std::string prettifiedJSON(std::string_view text) {
    if (!nestsWithinLimit(text)) {
        return std::string(text);
    }
    try {
        nlohmann::json value = nlohmann::json::parse(text);
        if (!value.is_object() && !value.is_array()) {
            return std::string(text);
        }
        canonicalize(value);
        // nlohmann's objects keep their keys sorted, and it never escapes "/".
        return value.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::string(text);
    }
}

}  // namespace vc
