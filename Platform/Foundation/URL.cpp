/*
 * Splits an absolute URL into parts and checks their characters, keeping path, query, fragment and
 * host in their escaped form. Accessors decode on each call, while absoluteString() joins the
 * stored parts again, so escapes survive a round trip unchanged. The appending methods take plain
 * text, escape it and return a changed copy. Query items have their own parser and encoder, which
 * the URL methods share.
 */
#include "Foundation/URL.hpp"

#include <algorithm>

#include "Foundation/PercentEncoding.hpp"

namespace foundation {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return hexDigitValue(c) >= 0; }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Path, query and fragment characters; "%" is checked separately with its escape.
bool isPartChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }

// Every "%" starts a full escape and every other character is one of `allowed`.
template <typename Allowed>
bool isWellFormed(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Bounds come first: i + 2 must be a valid index before the two digits are read.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isValidRegisteredName(std::string_view host) {
    return isWellFormed(host, [](char c) { return isUnreserved(c) || isSubDelim(c); });
}

bool isValidIPLiteral(std::string_view inner) {
    return !inner.empty() &&
           std::all_of(inner.begin(), inner.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; }) &&
           inner.find(':') != std::string_view::npos;
}

}  // namespace

// Folds A-Z alone, independent of the locale; other bytes must match exactly.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<URLQueryItem> parseQueryItems(std::string_view encodedQuery) {
    std::vector<URLQueryItem> items;
    std::size_t start = 0;
    // The end position is still a valid start, and start = end + 1 then steps past it to stop the
    // loop. For "a&" the pieces are "a" and an empty one, which is dropped.
    while (start <= encodedQuery.size()) {
        std::size_t end = encodedQuery.find('&', start);
        if (end == std::string_view::npos) {
            end = encodedQuery.size();
        }
        const std::string_view piece = encodedQuery.substr(start, end - start);
        if (!piece.empty()) {
            // Splits at the first "=": "a=b=c" has the name "a" and the value "b=c".
            const std::size_t equals = piece.find('=');
            const std::string_view rawName = piece.substr(0, equals);
            URLQueryItem item;
            // A malformed escape leaves the raw text in place rather than losing the item: "50%"
            // stays "50%".
            item.name = percentDecode(rawName, true).value_or(std::string(rawName));
            // "a" yields an item with no value, "a=" one with an empty value; encodeQueryItems
            // writes the two differently again.
            if (equals != std::string_view::npos) {
                const std::string_view rawValue = piece.substr(equals + 1);
                item.value = percentDecode(rawValue, true).value_or(std::string(rawValue));
            }
            items.push_back(std::move(item));
        }
        start = end + 1;
    }
    return items;
}

std::string encodeQueryItems(const std::vector<URLQueryItem>& items) {
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += percentEncode(item.name, PercentEncodingSet::queryItem);
        if (item.value) {
            query += '=';
            query += percentEncode(*item.value, PercentEncodingSet::queryItem);
        }
    }
    return query;
}

std::optional<URL> URL::parse(std::string_view text) {
    URL url;
    const std::size_t colon = text.find(':');
    // Relative references are refused, as a scheme is required. text[0] is read only once a colon
    // was found, so the text is not empty by then.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    url.scheme_ = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment, then the query, each from its marker to the end of what is left.
    const auto splitOff = [&rest](char marker, std::optional<std::string>& part) {
        const std::size_t start = rest.find(marker);
        if (start == std::string_view::npos) {
            return true;
        }
        const std::string_view text = rest.substr(start + 1);
        if (!isWellFormed(text, [](char c) { return isPartChar(c) || c == '?'; })) {
            return false;
        }
        // An empty part is kept as set: "x:y?" has an empty query, not none, and absoluteString()
        // writes the "?" back.
        part = std::string(text);
        rest = rest.substr(0, start);
        return true;
    };
    // The fragment goes first because a "?" after "#" belongs to it: "x:y#a?b" has the fragment
    // "a?b" and no query.
    if (!splitOff('#', url.fragment_) || !splitOff('?', url.query_)) {
        return std::nullopt;
    }

    if (rest.starts_with("//")) {
        url.hasAuthority_ = true;
        rest.remove_prefix(2);
        // find() gives npos, the largest value, when there is no slash, so min() then takes the
        // whole rest as authority.
        const std::size_t pathStart = std::min(rest.find('/'), rest.size());
        std::string_view authority = rest.substr(0, pathStart);
        rest = rest.substr(pathStart);
        // User information before the host is not supported.
        if (authority.find('@') != std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view host;
        std::optional<std::string_view> port;
        // Brackets are handled apart because the colons inside them would be taken for the start
        // of a port.
        if (authority.starts_with("[")) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos || !isValidIPLiteral(authority.substr(1, close - 1))) {
                return std::nullopt;
            }
            host = authority.substr(0, close + 1);
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') {
                    return std::nullopt;
                }
                port = after.substr(1);
            }
        } else {
            const std::size_t portColon = authority.find(':');
            host = authority.substr(0, portColon);
            if (portColon != std::string_view::npos) {
                port = authority.substr(portColon + 1);
            }
            if (!isValidRegisteredName(host)) {
                return std::nullopt;
            }
        }
        if (port) {
            // A colon must be followed by a port, and a port needs a host. Five digits at most
            // keep stoi in range: the largest input is 99999, which the next check refuses.
            if (host.empty() || port->empty() || port->size() > 5 ||
                !std::all_of(port->begin(), port->end(), isDigit)) {
                return std::nullopt;
            }
            const int number = std::stoi(std::string(*port));
            if (number > 65535) {
                return std::nullopt;
            }
            // Stored as a number, so leading zeros are lost: ":080" is written back as ":80".
            url.port_ = static_cast<std::uint16_t>(number);
        }
        url.host_ = std::string(host);
    } else if (rest.empty()) {
        return std::nullopt;
    }
    if (!isWellFormed(rest, isPartChar)) {
        return std::nullopt;
    }
    url.path_ = std::string(rest);
    return url;
}

// host_ keeps the brackets of an IP literal for absoluteString(); callers get the address without
// them.
std::string URL::host() const {
    std::string_view host = host_;
    if (host.starts_with("[") && host.ends_with("]")) {
        return std::string(host.substr(1, host.size() - 2));
    }
    return percentDecode(host).value_or(host_);
}

std::string URL::path() const { return percentDecode(path_).value_or(path_); }

std::optional<std::string> URL::fragment() const {
    if (!fragment_) {
        return std::nullopt;
    }
    return percentDecode(*fragment_).value_or(*fragment_);
}

std::vector<URLQueryItem> URL::queryItems() const {
    return query_ ? parseQueryItems(*query_) : std::vector<URLQueryItem>{};
}

// The first item of that name decides. None means either no such item or one without "=".
std::optional<std::string> URL::queryValue(std::string_view name) const {
    for (auto& item : queryItems()) {
        if (item.name == name) {
            return item.value;
        }
    }
    return std::nullopt;
}

// The component is plain text, not escaped text: "b c/d" becomes "b%20c/d", and a "%" in it
// becomes "%25". Its slashes stay as separators.
URL URL::appendingPathComponent(std::string_view component) const {
    std::string encoded;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = component.find('/', start);
        encoded += percentEncode(component.substr(start, slash - start), PercentEncodingSet::pathSegment);
        if (slash == std::string_view::npos) {
            break;
        }
        encoded += '/';
        start = slash + 1;
    }
    if (encoded.empty()) {
        return *this;
    }
    URL result = *this;
    // The join gets one slash whichever side brings it: "/a/" and "/b" give "/a/b", as do "/a" and
    // "b".
    const bool pathEndsWithSlash = !path_.empty() && path_.back() == '/';
    const bool componentStartsWithSlash = encoded.front() == '/';
    if (pathEndsWithSlash && componentStartsWithSlash) {
        encoded.erase(0, 1);
    } else if (!pathEndsWithSlash && !componentStartsWithSlash && (hasAuthority_ || !path_.empty())) {
        encoded.insert(0, 1, '/');
    }
    result.path_ += encoded;
    return result;
}

URL URL::appendingQueryItems(const std::vector<URLQueryItem>& items) const {
    if (items.empty()) {
        return *this;
    }
    URL result = *this;
    const std::string added = encodeQueryItems(items);
    // An empty query, as left by a bare "?", takes the items without a leading "&".
    if (result.query_ && !result.query_->empty()) {
        *result.query_ += '&';
        *result.query_ += added;
    } else {
        result.query_ = added;
    }
    return result;
}

std::string URL::absoluteString() const {
    std::string text = scheme_ + ":";
    if (hasAuthority_) {
        text += "//" + host_;
        if (port_) {
            text += ":" + std::to_string(*port_);
        }
    }
    text += path_;
    if (query_) {
        text += "?" + *query_;
    }
    if (fragment_) {
        text += "#" + *fragment_;
    }
    return text;
}

bool URL::hasScheme(std::string_view scheme) const { return equalsIgnoringASCIICase(scheme_, scheme); }

// Compares the decoded host without brackets, so "::1" matches a URL written with "[::1]".
bool URL::hasHost(std::string_view host) const { return equalsIgnoringASCIICase(this->host(), host); }

}  // namespace foundation
