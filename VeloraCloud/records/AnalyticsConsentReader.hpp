#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloudCore/StoredTokenReaders.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// Every user profile row of the local user database (the one in the
// userDatabaseAccessing slot), in the order the database returns them.
// Throws when the database cannot be opened or the rows cannot be read.
std::vector<VelUserCore::UserProfile> readLocalUserProfiles();

// What the default analytics consent reader looks at.
struct AnalyticsConsentSources {
    // The user profiles to look in; throws when they cannot be read.
    std::function<std::vector<VelUserCore::UserProfile>()> readProfiles = readLocalUserProfiles;
    // The current user's identifier, or none; by default the user of the
    // stored session's access token.
    std::function<std::optional<std::string>()> currentUserId = vccore::userIdFromJWT;
};

// The analytics-consent flag of the current user's profile. A user without a
// profile here, or a profile without the flag, counts as consenting. When the
// profiles cannot be read the answer is unknown: the read's error is thrown,
// so that nothing is uploaded or discarded on a guess.
bool readAnalyticsConsent(const AnalyticsConsentSources& sources);

// readAnalyticsConsent over `sources`, as a reader the upload connector takes.
std::function<bool()> makeAnalyticsConsentReader(AnalyticsConsentSources sources);

}  // namespace vc
