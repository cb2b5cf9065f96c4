#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// URL text helpers shared by the client's services (internal).
namespace supabase::url {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes everything but RFC 3986 unreserved characters and `keep`.
std::string percentEncode(std::string_view text, std::string_view keep = {});
// Decodes %XX escapes (and '+' as a space when `plusIsSpace`); a malformed
// escape is kept as it is.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// "name=value&..." with both sides encoded; values keep `keep` unencoded.
std::string encodeQuery(const QueryItems& items, std::string_view keep = {});
QueryItems parseQuery(std::string_view query);

// Appends `path` to `base` with exactly one '/' between them, however many
// either side brings ("http://h/" + "/rest/v1" -> "http://h/rest/v1").
std::string join(std::string_view base, std::string_view path);

// The parts of an absolute URL the client needs.
struct Parts {
    std::string scheme;     // lower case
    std::string authority;  // host[:port], userinfo included if present
    std::string path;
    std::string query;      // without '?'
    std::string fragment;   // without '#'
};
std::optional<Parts> split(std::string_view text);

}  // namespace supabase::url
