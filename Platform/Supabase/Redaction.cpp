#include "Supabase/Redaction.hpp"

#include <cctype>

#include "Supabase/URLCoding.hpp"

namespace supabase::redaction {

std::string url(std::string_view text) {
    auto parts = url::split(text);
    if (!parts) {
        return "(invalid URL)";
    }
    std::string out = parts->scheme + ":" + (parts->authority.empty() ? "" : "//" + parts->authority) + parts->path;
    if (!parts->query.empty()) {
        std::string query;
        for (const auto& [name, value] : url::parseQuery(parts->query)) {
            query += (query.empty() ? "?" : "&") + url::percentEncode(name) + (value.empty() ? "=" : "=\u2026");
        }
        out += query;
    }
    return out;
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
        if (dots >= 2) {
            text.replace(pos, end - pos, "[redacted]");
            pos += 10;
        } else {
            pos = end;
        }
    }
    return text;
}

}  // namespace supabase::redaction
