/*
 * Turns a failure kind, a suite name and an entry key into two texts. The diagnostic text spells
 * out the case and both names, while the localized one is a sentence that mentions at most one of
 * them. Each picks its wording by a switch over the kind, so a new kind needs a line in both.
 */
#include "VelLocalStorageSDK/VelLocalStorageError.hpp"

#include <utility>

namespace vellocalstorage {

namespace {

const char* caseName(VelLocalStorageError::Kind kind) {
    switch (kind) {
        case VelLocalStorageError::Kind::invalidConfiguration: return "invalidConfiguration";
        case VelLocalStorageError::Kind::encodingFailed: return "encodingFailed";
        case VelLocalStorageError::Kind::unreadableValue: return "unreadableValue";
        case VelLocalStorageError::Kind::decodingFailed: return "decodingFailed";
        case VelLocalStorageError::Kind::cryptoFailure: return "cryptoFailure";
    }
    // Reached only when the kind holds a number outside the listed cases, since each of those
    // returns above.
    return "unknown";
}

}  // namespace

VelLocalStorageError::VelLocalStorageError(Kind kind, std::string suiteName, std::string key)
    : kind_(kind), suiteName_(std::move(suiteName)), key_(std::move(key)) {}

// For decodingFailed with suite "s" and key "k" this gives
// VelLocalStorageError.decodingFailed(suite: "s", key: "k").
std::string VelLocalStorageError::description() const {
    return std::string("VelLocalStorageError.") + caseName(kind_) + "(suite: \"" + suiteName_ + "\", key: \"" + key_ +
           "\")";
}

std::string VelLocalStorageError::localizedDescription() const {
    switch (kind_) {
        case Kind::invalidConfiguration: return "The local store \"" + suiteName_ + "\" cannot be opened.";
        case Kind::encodingFailed: return "The value for \"" + key_ + "\" cannot be encoded.";
        case Kind::unreadableValue: return "The stored value for \"" + key_ + "\" is damaged or unreadable.";
        case Kind::decodingFailed: return "The stored value for \"" + key_ + "\" has an unexpected type.";
        case Kind::cryptoFailure: return "The local store's cipher failed.";
    }
    return description();
}

}  // namespace vellocalstorage
