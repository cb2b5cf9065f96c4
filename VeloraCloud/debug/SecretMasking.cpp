#include "VeloraCloud/debug/SecretMasking.hpp"

#include <cstddef>

namespace vc {

namespace {

// Shorter openings are too likely to be ordinary words ("eyes.eyelids.").
constexpr std::size_t kMinimumJSONSegmentLength = 8;

bool isBase64URL(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::size_t segmentEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && isBase64URL(text[from])) {
        ++from;
    }
    return from;
}

bool opensLikeJSONObject(std::string_view text, std::size_t from, std::size_t end) {
    return end - from >= kMinimumJSONSegmentLength && text.substr(from, 2) == "ey";
}

// Where the token inside the base64url run [from, end) starts: the first "ey"
// that leaves a long enough header, also when the run has a word glued in
// front ("BearereyJ..."). `end` when there is none.
std::size_t headerStart(std::string_view text, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i + kMinimumJSONSegmentLength <= end; ++i) {
        if (text[i] == 'e' && text[i + 1] == 'y') {
            return i;
        }
    }
    return end;
}

// One pass over the runs of base64url characters, so a long line costs time
// in proportion to its length whatever it holds.
std::string maskJWTShapedRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isBase64URL(text[i])) {
            out += text[i++];
            continue;
        }
        const std::size_t runEnd = segmentEnd(text, i);
        const std::size_t start = headerStart(text, i, runEnd);
        if (start != runEnd && runEnd < text.size() && text[runEnd] == '.') {
            const std::size_t payloadEnd = segmentEnd(text, runEnd + 1);
            if (opensLikeJSONObject(text, runEnd + 1, payloadEnd) && payloadEnd < text.size() &&
                text[payloadEnd] == '.') {
                const std::size_t tokenEnd = segmentEnd(text, payloadEnd + 1);
                out.append(text.substr(i, start - i));
                out += maskedToken(text.substr(start, tokenEnd - start));
                i = tokenEnd;
                continue;
            }
        }
        out.append(text.substr(i, runEnd - i));
        i = runEnd;
    }
    return out;
}

std::string replaceAll(std::string text, const std::string& secret) {
    const std::string mask = maskedToken(secret);
    std::size_t at = 0;
    while ((at = text.find(secret, at)) != std::string::npos) {
        text.replace(at, secret.size(), mask);
        at += mask.size();
    }
    return text;
}

}  // namespace

std::string maskedToken(std::string_view token) {
    return "<token, " + std::to_string(token.size()) + " characters>";
}

std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string masked = maskJWTShapedRuns(text);
    for (const std::string& secret : secrets) {
        if (!secret.empty()) {
            masked = replaceAll(std::move(masked), secret);
        }
    }
    return masked;
}

}  // namespace vc
