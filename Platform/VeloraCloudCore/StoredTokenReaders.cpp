#include "VeloraCloudCore/StoredTokenReaders.hpp"

#include "VeloraCloudCore/AccessTokenReaders.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vccore {

namespace {

// Callers cannot fail and have nothing better to do than wait a little.
constexpr int kStoreRetryCount = 3;

}  // namespace

std::optional<std::string> userIdFromJWT() {
    auto session = SessionRecorder::shared().getValue(kStoreRetryCount);
    return session ? jwtUserId(session->accessToken) : std::nullopt;
}

std::optional<bool> isAnonymousFromJWT() {
    auto session = SessionRecorder::shared().getValue(kStoreRetryCount);
    return session ? jwtIsAnonymous(session->accessToken) : std::nullopt;
}

}  // namespace vccore
