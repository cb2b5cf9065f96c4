/*
 * Prepares text for errors and log lines. One function rebuilds a URL from its parsed parts
 * without the query values, the other scans free text for token-shaped runs and replaces them;
 * both return a new string and keep no state.
 */
#include "Supabase/Redaction.hpp"

#include <cctype>

#include "Foundation/PercentEncoding.hpp"
#include "Foundation/URL.hpp"

namespace supabase::redaction {

std::string url(std::string_view text) {
    auto parsed = foundation::URL::parse(text);
    if (!parsed) {
        return "(invalid URL)";
    }
    std::string out = parsed->scheme() + ":";
    if (parsed->hasAuthority()) {
        out += "//" + parsed->host();
        if (parsed->port()) out += ":" + std::to_string(*parsed->port());
    }
    out += parsed->percentEncodedPath();
    std::string query;
    for (const auto& item : parsed->queryItems()) {
        // The name stays readable and an empty or absent value shows as a bare "=": ?token=abc&x=
        // becomes ?token=…&x=.
        query += (query.empty() ? "?" : "&") + foundation::percentEncode(item.name, foundation::PercentEncodingSet::queryItem) +
                 (item.value && !item.value->empty() ? "=\u2026" : "=");
    }
    return out + query;
}

namespace {
bool isBase64URL(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }
}  // namespace

std::string scrubTokens(std::string text) {
    size_t pos = 0;
    while ((pos = text.find("eyJ", pos)) != std::string::npos) {
        size_t end = pos;
        int dots = 0;
        while (end < text.size() && (isBase64URL(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
            dots += text[end] == '.';
            ++end;
        }
        // Two dots mean three parts: eyJa.b.c is replaced as a whole, while eyJa.b is left and
        // skipped.
        if (dots >= 2) {
            text.replace(pos, end - pos, "[redacted]");
            // 10 is the length of "[redacted]", so the search goes on right behind it.
            pos += 10;
        } else {
            pos = end;
        }
    }
    return text;
}

}  // namespace supabase::redaction
