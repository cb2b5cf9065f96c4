#pragma once

#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// What an app's appearance code needs of the database: the theme-related rows
// once and as watches. The reads never fail (a failed read gives an empty
// list); a watch delivers only changes after it was subscribed to.
class VelDatabaseThemeable {
public:
    virtual ~VelDatabaseThemeable() = default;

    virtual std::vector<VelUserCore::ThemeColor> readThemeColors() const = 0;
    virtual std::vector<VelUserCore::SemanticColor> readSemanticColors() const = 0;
    virtual std::vector<VelUserCore::Theme> readThemes() const = 0;
    virtual std::vector<VelUserCore::UserProfile> readUserProfiles() const = 0;
    virtual combine::AnyPublisher<std::vector<VelUserCore::UserProfile>> watchUserProfiles() const = 0;
    virtual combine::AnyPublisher<std::vector<VelUserCore::Theme>> watchThemes() const = 0;
    virtual combine::AnyPublisher<std::vector<VelUserCore::SemanticColor>> watchSemanticColors() const = 0;
    virtual combine::AnyPublisher<std::vector<VelUserCore::ThemeColor>> watchThemeColors() const = 0;
};

}  // namespace vc
