/*
 * Splits camel-case words by looking at one character on each side of a capital. DatabaseRecord
 * derives table names from the result, so a change to these rules renames tables.
 */
#include "VeloraCloudCommon/CamelCase.hpp"

namespace vccommon {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> camelCaseToSnakeCase(std::string_view key) {
    if (key.empty()) {
        return std::nullopt;
    }
    for (char c : key) {
        if (!isUpper(c) && !isLower(c) && !isDigit(c) && c != '_') {
            return std::nullopt;
        }
    }
    std::string result;
    result.reserve(key.size() + key.size() / 2);
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (isUpper(c) && i > 0) {
            const char previous = key[i - 1];
            const bool followsWordEnd = isLower(previous) || isDigit(previous);
            const bool endsCapitalRun = isUpper(previous) && i + 1 < key.size() && isLower(key[i + 1]);
            if (followsWordEnd || endsCapitalRun) {
                result.push_back('_');
            }
        }
        result.push_back(toLower(c));
    }
    return result;
}

}  // namespace vccommon
