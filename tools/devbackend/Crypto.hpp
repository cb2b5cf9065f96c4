#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devbackend::crypto {

// Bytes from the operating system's CSPRNG (through OpenSSL).
std::string randomBytes(std::size_t count);
// `byteCount` random bytes as unpadded base64url text.
std::string randomToken(std::size_t byteCount = 32);
// A random (version 4) UUID in lower-case text form.
std::string uuid();

std::string sha256(std::string_view data);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);

std::string base64UrlEncode(std::string_view bytes);
// False when `text` is not unpadded (or padded) base64url.
bool base64UrlDecode(std::string_view text, std::string& out);

// Comparison whose time depends only on the lengths, so keys cannot be
// guessed byte by byte from response times.
bool constantTimeEquals(std::string_view a, std::string_view b);

bool isUuid(std::string_view text);

}  // namespace devbackend::crypto
