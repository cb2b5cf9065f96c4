/*
 * Checks URL parsing, query reading, URL building and percent encoding, mostly with tables of text
 * and expected parts. Parsing either yields a URL whose absoluteString() equals the input or
 * yields nothing. Building returns a new URL, so calls can be chained, and the results are read
 * back through the query accessors or parsed again to show that encoding and decoding agree.
 */
#include "Foundation/URL.hpp"

#include <gtest/gtest.h>

#include "Foundation/PercentEncoding.hpp"

namespace {

using foundation::URL;
using foundation::URLQueryItem;

// The optional members tell a missing part from an empty one: "/Path?" has the query "", while
// "/Path" has none.
struct ParsedParts {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

TEST(URLTest, SplitsAbsoluteURLsIntoTheirParts) {
    // The path is expected decoded, so "/tmp/a%20b" reads as "/tmp/a b", while query and fragment
    // stay encoded. An IPv6 host loses its brackets. In the last row only the first "?" starts the
    // query and only the first "#" starts the fragment, so later "?" and "/" characters are plain
    // content.
    const ParsedParts cases[] = {
        {"https://abc.supabase.co", "https", "abc.supabase.co", std::nullopt, "", std::nullopt, std::nullopt},
        {"https://abc.supabase.co/", "https", "abc.supabase.co", std::nullopt, "/", std::nullopt, std::nullopt},
        {"http://127.0.0.1:54321/auth/v1/token?grant_type=refresh_token", "http", "127.0.0.1", 54321,
         "/auth/v1/token", "grant_type=refresh_token", std::nullopt},
        {"velora://auth-callback?code=abc#sb=", "velora", "auth-callback", std::nullopt, "", "code=abc", "sb="},
        {"http://[::1]:8080/x", "http", "::1", 8080, "/x", std::nullopt, std::nullopt},
        {"file:///tmp/a%20b", "file", "", std::nullopt, "/tmp/a b", std::nullopt, std::nullopt},
        {"mailto:support@example.com", "mailto", "", std::nullopt, "support@example.com", std::nullopt,
         std::nullopt},
        {"HTTPS://Example.COM/Path?", "HTTPS", "Example.COM", std::nullopt, "/Path", "", std::nullopt},
        {"https://h/p?a=1?b#f?/g", "https", "h", std::nullopt, "/p", "a=1?b", "f?/g"},
    };
    for (const auto& c : cases) {
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        // Rebuilds the port as optional<int> so it can be compared with the table whatever integer
        // type the URL uses.
        EXPECT_EQ(url->port() ? std::optional<int>(*url->port()) : std::nullopt, c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->percentEncodedQuery(), c.query) << c.text;
        EXPECT_EQ(url->percentEncodedFragment(), c.fragment) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(URLTest, RejectsMalformedText) {
    // Covers a missing or malformed scheme, user information, bad ports, broken escapes, a second
    // "#", unclosed or invalid IPv6 brackets, and raw characters that must be escaped. Port 65536
    // is one above the largest 16-bit value.
    for (const char* text : {"", "abc.supabase.co/path", "/relative/path", "://host", "1http://host", "ht tp://host",
                             "https://host/a b", "https://user:pw@host/", "https://host:/x", "https://host:65536/",
                             "https://host:123456/", "https://host:8a/", "https://:80/", "https://ho^st/",
                             "https://host/%zz", "https://host/%2", "https://host/p#a#b", "https://[::1/x",
                             "https://[zz]/", "https://host/\xC3\xA9", "https://host/\"q\"", "https://host/<x>",
                             "https://host/a\\b", "https://host/{x}", "mailto:"}) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
}

TEST(URLTest, ReadsQueryItemsDecodedAndInOrder) {
    auto url = URL::parse(
        "velora://cb?code=1f2e&error_description=Identity+is+already%20linked&flag&empty=&code=second&&x=%2B");
    ASSERT_TRUE(url);
    // "+" decodes to a space but "%2B" to a plus sign. "flag" has no "=" and so no value, "empty="
    // has an empty one, the gap in "&&" adds no item, and the repeated "code" is kept.
    const std::vector<URLQueryItem> expected = {
        {"code", "1f2e"}, {"error_description", "Identity is already linked"}, {"flag", std::nullopt},
        {"empty", ""},    {"code", "second"},                                  {"x", "+"},
    };
    EXPECT_EQ(url->queryItems(), expected);
    // With duplicates, queryValue returns the first match. It gives nullopt both for a name
    // without a value and for an absent name, so a caller who must tell them apart needs
    // queryItems().
    EXPECT_EQ(url->queryValue("code"), "1f2e");
    EXPECT_EQ(url->queryValue("flag"), std::nullopt);
    EXPECT_EQ(url->queryValue("missing"), std::nullopt);
    EXPECT_TRUE(URL::parse("https://h/")->queryItems().empty());
    EXPECT_EQ(foundation::parseQueryItems("access_token=a.b&expires_in=3600").size(), 2u);
}

TEST(URLTest, BuildsWithPathComponentsAndQueryItems) {
    auto base = *URL::parse("https://abc.supabase.co");
    EXPECT_EQ(base.appendingPathComponent("rest/v1").appendingPathComponent("profiles").absoluteString(),
              "https://abc.supabase.co/rest/v1/profiles");
    // The trailing slash of the base and the leading slash of the component join into one.
    EXPECT_EQ(URL::parse("https://abc.supabase.co/")->appendingPathComponent("/rest/v1").absoluteString(),
              "https://abc.supabase.co/rest/v1");
    // Slashes inside a component still separate segments, while "?" and "#" are escaped so they
    // cannot start a query or fragment.
    EXPECT_EQ(URL::parse("https://h/base/")->appendingPathComponent("a b/c?d#e").absoluteString(),
              "https://h/base/a%20b/c%3Fd%23e");
    EXPECT_EQ(base.appendingPathComponent("").absoluteString(), "https://abc.supabase.co");

    // "&", "=" and "+" in a value are escaped so they cannot be read as separators or as a space;
    // "*", parentheses and commas stay readable.
    auto query = base.appendingPathComponent("rest/v1/items")
                     .appendingQueryItems({{"select", "*"}, {"status", "in.(a,b,\"c,d\")"}, {"name", "a+b&c=d"},
                                           {"flag", std::nullopt}});
    EXPECT_EQ(query.absoluteString(),
              "https://abc.supabase.co/rest/v1/items?select=*&status=in.(a,b,%22c,d%22)&name=a%2Bb%26c%3Dd&flag");
    EXPECT_EQ(query.queryValue("name"), "a+b&c=d");
    EXPECT_EQ(query.queryValue("status"), "in.(a,b,\"c,d\")");

    // New items go after the existing query and before the fragment, joined with "&".
    auto more = URL::parse("https://h/p?a=1#frag")->appendingQueryItems({{"b", "2"}});
    EXPECT_EQ(more.absoluteString(), "https://h/p?a=1&b=2#frag");
    EXPECT_EQ(URL::parse(more.absoluteString()), more);
}

TEST(URLTest, ComparesSchemesAndHostsWithoutCase) {
    auto url = *URL::parse("HTTPS://Abc.Supabase.CO/x");
    EXPECT_TRUE(url.hasScheme("https"));
    EXPECT_TRUE(url.hasHost("abc.supabase.co"));
    EXPECT_FALSE(url.hasHost("abc.supabase.com"));
    EXPECT_TRUE(foundation::equalsIgnoringASCIICase("Content-Type", "content-type"));
}

TEST(PercentEncodingTest, EncodesPerComponentAndDecodesStrictly) {
    using foundation::PercentEncodingSet;
    // The sets differ in what they leave alone: queryItem keeps "/" but escapes "+", "&" and "=";
    // pathSegment escapes "/" but keeps "+"; path keeps "/".
    EXPECT_EQ(foundation::percentEncode("a b/c+d&e=f~", PercentEncodingSet::queryItem), "a%20b/c%2Bd%26e%3Df~");
    EXPECT_EQ(foundation::percentEncode("a b/c+d", PercentEncodingSet::pathSegment), "a%20b%2Fc+d");
    EXPECT_EQ(foundation::percentEncode("a b/c", PercentEncodingSet::path), "a%20b/c");
    EXPECT_EQ(foundation::percentEncode("\xC3\xA9!", PercentEncodingSet::unreserved), "%C3%A9%21");
    // "+" stays a plus sign unless the second argument asks for form-style decoding, as the next
    // check does.
    EXPECT_EQ(foundation::percentDecode("%C3%A9%2b+"), "\xC3\xA9++");
    EXPECT_EQ(foundation::percentDecode("a+b", true), "a b");
    // An incomplete or non-hexadecimal escape fails the whole decode; it is not passed through as
    // text.
    EXPECT_FALSE(foundation::percentDecode("%"));
    EXPECT_FALSE(foundation::percentDecode("%4"));
    EXPECT_FALSE(foundation::percentDecode("%4G"));
}

}  // namespace
