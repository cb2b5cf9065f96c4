/*
 * Gives each log entry its UUID once, at construction. Records that carry a UUID keep it; an API
 * response has a text identifier, which is parsed and, failing that, hashed by nameBasedUUID()
 * through OpenSSL. The timestamp is not copied but read from whichever record the variant holds.
 */
#include "VeloraCloud/debug/WidgetDebugLogItem.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "Foundation/OpenSSLUse.hpp"

namespace vc {

namespace {

// The namespace of API response identifiers that are not UUIDs: the URL
// namespace of RFC 9562, since the texts name things outside this system.
constexpr foundation::UUID kResponseIdNamespace(foundation::UUID::Bytes{
    0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8});

foundation::UUID identity(const WidgetDebugLogItem::Entry& entry) {
    return std::visit(
        [](const auto& logged) -> foundation::UUID {
            // The choice is made at compile time because logged.id is a text in this one type and
            // a UUID in the others, so neither branch would compile for both.
            if constexpr (std::is_same_v<std::decay_t<decltype(logged)>, vccommon::DTODataSourceLoggedAPIResponse>) {
                if (auto parsed = foundation::UUID::parse(logged.id)) {
                    return *parsed;
                }
                return nameBasedUUID(kResponseIdNamespace, logged.id);
            } else {
                return logged.id;
            }
        },
        entry);
}

}  // namespace

foundation::UUID nameBasedUUID(const foundation::UUID& nameSpace, std::string_view name) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    {
        foundation::OpenSSLUse use;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        const bool hashed = context != nullptr && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 &&
                            EVP_DigestUpdate(context, nameSpace.bytes().data(), nameSpace.bytes().size()) == 1 &&
                            EVP_DigestUpdate(context, name.data(), name.size()) == 1 &&
                            EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
        // Freed before the check so that the throw below does not leak it. A null context, left by
        // a failed creation, is accepted here.
        EVP_MD_CTX_free(context);
        // SHA-1 yields 20 bytes, of which the UUID takes the first 16.
        if (!hashed || length < 16) {
            throw std::runtime_error("SHA-1 digest failed");
        }
    }
    foundation::UUID::Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = digest[i];
    }
    // The high four bits of byte 6 become the version, 5, and the top two bits of byte 8 the
    // variant, binary 10. For example, 0xab in byte 6 becomes 0x5b, and 0xff in byte 8 becomes
    // 0xbf.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return foundation::UUID(bytes);
}

// id_ is computed from the member, not from the moved-from parameter. This depends on entry_ being
// declared before id_ in the class, since members are initialized in that order.
WidgetDebugLogItem::WidgetDebugLogItem(Entry entry) : entry_(std::move(entry)), id_(identity(entry_)) {}

const foundation::Date& WidgetDebugLogItem::timestamp() const {
    return std::visit([](const auto& logged) -> const foundation::Date& { return logged.timestamp; }, entry_);
}

}  // namespace vc
