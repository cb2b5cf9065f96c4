#include <algorithm>
#include <string_view>

#include "Foundation/AsciiCase.hpp"
#include "VeloraCloud/database/CurrentUserProfileReader.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace vc {
namespace {

std::optional<VelUserCore::Disclaimer> disclaimerNamed(const std::vector<VelUserCore::Disclaimer>& disclaimers,
                                                       std::string_view name) {
    for (const auto& disclaimer : disclaimers) {
        if (disclaimer.name == name) {
            return disclaimer;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<VelUserCore::UserProfile> VelDatabase::getCurrentUserProfile(const IdReading& getUserID) const {
    const auto profiles = readLocalRows<VelUserCore::UserProfile>();
    if (!profiles) {
        return std::nullopt;
    }
    try {
        return profileWithUserId(*profiles, getUserID());
    } catch (...) {
        return std::nullopt;
    }
}

combine::AnyPublisher<std::optional<VelUserCore::UserProfile>> VelDatabase::watchCurrentUserProfile(
    IdReading getUserId) const {
    // The lookup runs on the delivering thread, one list after the other, so
    // an older list's profile can never overtake a newer one's, and a
    // subscriber that cancelled gets nothing more.
    return databaseWatching_->watch<VelUserCore::UserProfile>().map(
        [getUserId = std::move(getUserId)](const std::vector<VelUserCore::UserProfile>& profiles) {
            try {
                return profileWithUserId(profiles, getUserId());
            } catch (...) {
                return std::optional<VelUserCore::UserProfile>{};
            }
        });
}

std::optional<VelUserCore::UserProfile> VelDatabase::getUserProfile(const std::string& userId) const {
    return profileWithUserId(localDataSourceReading_->read<VelUserCore::UserProfile>(std::nullopt), userId);
}

std::optional<VelUserCore::SharedProfile> VelDatabase::getSharedProfile(const std::string& userId) const {
    for (const auto& profile : localDataSourceReading_->read<VelUserCore::SharedProfile>(std::nullopt)) {
        if (profile.userId == userId) {
            return profile;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> VelDatabase::ownAppStoreId() {
    return VeloraCloud::shared().installationValueCollection().appleAppID();
}

std::vector<VelUserCore::App> VelDatabase::getMoreApps(const AppStoreIdReading& getOwnAppStoreId) const {
    const auto apps = readLocalRows<VelUserCore::App>();
    if (!apps) {
        return {};
    }
    const auto ownAppStoreId = getOwnAppStoreId();
    if (!ownAppStoreId) {
        return {};
    }
    std::vector<VelUserCore::App> others;
    std::ranges::copy_if(*apps, std::back_inserter(others), [&](const auto& app) {
        return app.appleAppId != ownAppStoreId && app.title && app.subtitle;
    });
    return others;
}

std::vector<VelUserCore::Device> VelDatabase::getDevices() const { return readLocalRowsOrEmpty<VelUserCore::Device>(); }

std::optional<VelUserCore::Device> VelDatabase::getCurrentDevices(const DeviceIdReading& getDeviceID) const {
    const auto devices = readLocalRowsOrEmpty<VelUserCore::Device>();
    if (devices.empty()) {
        return std::nullopt;
    }
    const auto deviceId = getDeviceID(false);
    if (!deviceId) {
        return std::nullopt;
    }
    const auto wanted = foundation::lowercasedASCII(deviceId->uuidString());
    for (const auto& device : devices) {
        if (foundation::lowercasedASCII(device.id) == wanted) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<VelUserCore::Disclaimer> VelDatabase::fetchPrivacyPolicy() const {
    return disclaimerNamed(localDataSourceReading_->read<VelUserCore::Disclaimer>(std::nullopt), "Privacy Policy");
}

std::optional<VelUserCore::Disclaimer> VelDatabase::fetchTermsOfUse() const {
    return disclaimerNamed(localDataSourceReading_->read<VelUserCore::Disclaimer>(std::nullopt), "Terms of Use");
}

}  // namespace vc
