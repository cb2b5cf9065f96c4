#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // none: the item has no "="

    bool operator==(const URLQueryItem&) const = default;
};

// Splits a percent-encoded query (or fragment) "a=1&b=&c" into decoded items,
// in order; "+" reads as a space. Empty pieces ("a=1&&b=2") are skipped; an
// invalid escape leaves that piece as written.
std::vector<URLQueryItem> parseQueryItems(std::string_view encodedQuery);
// The inverse: each name and value percent-encoded for a query.
std::string encodeQueryItems(const std::vector<URLQueryItem>& items);

// An absolute URL: scheme ":" ["//" host [":" port]] path ["?" query]
// ["#" fragment]. Parts are kept as written (percent-encoded); accessors
// without "percentEncoded" in their name decode.
class URL {
public:
    // None for relative references, user info ("user@host"), bad ports
    // (not 1-5 digits, or above 65535), malformed hosts, invalid "%" escapes,
    // and any character a URL may not hold (spaces, quotes, "<>\^`{|}",
    // control and non-ASCII bytes).
    static std::optional<URL> parse(std::string_view text);

    const std::string& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    // Decoded, without the brackets of an IPv6 literal; empty when there is none.
    std::string host() const;
    std::optional<std::uint16_t> port() const { return port_; }
    const std::string& percentEncodedPath() const { return path_; }
    std::string path() const;
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }
    std::optional<std::string> fragment() const;

    std::vector<URLQueryItem> queryItems() const;
    // The decoded value of the first item named `name`; none when there is no
    // such item or it has no value.
    std::optional<std::string> queryValue(std::string_view name) const;

    // Appends a path component, percent-encoding it; "/" inside it separates
    // further components. Exactly one "/" joins it to the current path.
    URL appendingPathComponent(std::string_view component) const;
    // Appends query items after any existing ones.
    URL appendingQueryItems(const std::vector<URLQueryItem>& items) const;

    std::string absoluteString() const;

    // Schemes and hosts compare without regard to ASCII case.
    bool hasScheme(std::string_view scheme) const;
    bool hasHost(std::string_view host) const;

    bool operator==(const URL& other) const { return absoluteString() == other.absoluteString(); }

private:
    URL() = default;

    std::string scheme_;
    bool hasAuthority_ = false;
    std::string host_;  // as written, brackets included
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// ASCII case-insensitive equality, for schemes, hosts and header names.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

}  // namespace foundation
