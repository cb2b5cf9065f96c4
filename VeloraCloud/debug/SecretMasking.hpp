#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vc {

// What the debug texts show in place of a token: that one is present and how
// long it is, never a character of it, e.g. "<token, 812 characters>".
std::string maskedToken(std::string_view token);

// `text` with every JWT-shaped run (two base64url segments that open like a
// JSON object, "ey...", and a third segment, joined by dots) and every
// occurrence of a non-empty text of `secrets` replaced by its masked form.
// For log lines, which may quote a token that their writer did not mean to.
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets = {});

}  // namespace vc
