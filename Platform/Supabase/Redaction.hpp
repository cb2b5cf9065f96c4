#pragma once

#include <string>
#include <string_view>

// Keeps secrets out of error texts and log lines (internal).
namespace supabase::redaction {

// The URL with every query value replaced by "…" and the fragment dropped:
// query values and fragments carry tokens, codes and signed-URL tokens.
std::string url(std::string_view text);

// Replaces anything shaped like a JWT (three base64url parts, the first
// beginning "eyJ") with "[redacted]". Applied to texts that come from the
// server before they go into an error or a log line.
std::string scrubTokens(std::string text);

}  // namespace supabase::redaction
