#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "Foundation/UUID.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/database/PowerSyncDataSource.hpp"
#include "VeloraCloud/database/SupabaseDataSource.hpp"
#include "VeloraCloud/database/VelDatabaseThemeable.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCoreAPI/OrganizationMember.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// The one entry point for reading, watching, upserting and deleting rows of
// record types. Watching, local reads, upserts and deletes go to the local
// user database; remote reads to the backend's REST interface. The data
// sources behind it look up the user database accessor and the backend
// client in their slots at every use, so replacing either takes effect
// without touching the facade. Local operations work before setup; a remote
// read then fails with InternalError noClient. Failures pass through
// unchanged. Thread-safe.
//
// The user-core queries below read the local database only, all rows of a
// table, and select in memory; where several rows match, the first in read
// order wins. Unless a query says it throws, a failed read gives none or an
// empty list and the error is dropped.
class VelDatabase : public VelDatabaseThemeable {
public:
    // Identifier callbacks may throw where the query says how it treats that.
    using IdReading = std::function<std::optional<std::string>()>;
    using DeviceIdReading = std::function<std::optional<foundation::UUID>(bool)>;
    using AppStoreIdReading = std::function<std::optional<std::int64_t>()>;

    static VelDatabase& shared();

    VelDatabase(const VelDatabase&) = delete;
    VelDatabase& operator=(const VelDatabase&) = delete;

    // Every row of T's table, or one page of it, from the local database or,
    // in the remote mode, from the backend.
    template <vccommon::DatabaseStorable T>
    std::vector<T> read(velmodels::ReadMode mode,
                        const std::optional<velmodels::PaginationOptions>& pagination = std::nullopt) const {
        if (mode == velmodels::ReadMode::remote) {
            return remoteDataSourceReading_->read<T>(pagination);
        }
        return localDataSourceReading_->read<T>(pagination);
    }

    // Each local row of T's table as it is decoded, for callers that turn
    // rows into something else and need no list of records in between.
    // Fails as read() does.
    template <vccommon::DatabaseStorable T, class Visit>
    void forEachLocal(Visit&& visit) const {
        localDataSourceReading_->forEach<T>(std::forward<Visit>(visit));
    }

    // T's shared publisher of changed local rows; see PowerSyncDataSource::watch.
    template <vccommon::DatabaseStorable T>
    combine::AnyPublisher<std::vector<T>> watch() const {
        return databaseWatching_->watch<T>();
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const T& value) const {
        localDatabaseUpserting_->localUpsert(value);
    }

    template <vccommon::DatabaseStorable T>
    void localUpsert(const std::vector<T>& values) const {
        localDatabaseUpserting_->localUpsert(values);
    }

    template <vccommon::DatabaseStorable T>
    void localDelete(const std::string& id) const {
        localDatabaseDeleting_->localDelete<T>(id);
    }

    // Appearance and language, for the user of the stored session.
    std::optional<VelUserCore::Language> getCurrentLanguage() const;
    std::optional<std::string> readUserProfileThemeId() const;
    // The colours of the user's theme; without a theme id, the colours that
    // belong to no theme.
    std::vector<VelUserCore::ThemeColor> readThemeColors() const override;
    std::vector<VelUserCore::SemanticColor> readSemanticColors() const override;
    std::vector<VelUserCore::Theme> readThemes() const override;
    std::vector<VelUserCore::UserProfile> readUserProfiles() const override;
    // The theme with the user's theme id (none when no row has it); without
    // a theme id, the first theme named like the interface style ("light",
    // "dark", "system"), ignoring case.
    std::optional<VelUserCore::Theme> getCurrentTheme() const;
    // When the watch cannot be set up, each delivers one empty list and finishes.
    combine::AnyPublisher<std::vector<VelUserCore::UserProfile>> watchUserProfiles() const override;
    combine::AnyPublisher<std::vector<VelUserCore::Theme>> watchThemes() const override;
    combine::AnyPublisher<std::vector<VelUserCore::SemanticColor>> watchSemanticColors() const override;
    // Every colour row, not only those of the user's theme.
    combine::AnyPublisher<std::vector<VelUserCore::ThemeColor>> watchThemeColors() const override;
    // Selects from each change of the themes with the user's theme id as it
    // is now: later profile changes do not alter the selection. One none and
    // finished when the watch cannot be set up.
    combine::AnyPublisher<std::optional<VelUserCore::Theme>> watchCurrentTheme() const;

    // Profiles, devices and documents.
    // None when the read or `getUserID` fails.
    std::optional<VelUserCore::UserProfile> getCurrentUserProfile(const IdReading& getUserID) const;
    // Each change of the profiles becomes the profile `getUserId` names at
    // that moment (none when it fails), delivered in the order of the
    // changes. `getUserId` runs on the shared pool, never on the database's
    // watch thread, so a slow one delays only this subscription's values.
    // Throws when the watch cannot be set up.
    combine::AnyPublisher<std::optional<VelUserCore::UserProfile>> watchCurrentUserProfile(IdReading getUserId) const;
    // These throw the read's error.
    std::optional<VelUserCore::UserProfile> getUserProfile(const std::string& userId) const;
    std::optional<VelUserCore::SharedProfile> getSharedProfile(const std::string& userId) const;
    // The maker's other apps that can be listed (title and subtitle set),
    // leaving out this app. Without this app's store id, none. By default the
    // store id is the one the host gave the facade's installation values.
    std::vector<VelUserCore::App> getMoreApps(const AppStoreIdReading& getOwnAppStoreId = ownAppStoreId) const;
    std::vector<VelUserCore::Device> getDevices() const;
    // The device row whose id is the UUID `getDeviceID(false)` gives, ignoring
    // letter case; the callback is not called when no device is stored.
    std::optional<VelUserCore::Device> getCurrentDevices(const DeviceIdReading& getDeviceID) const;
    // These throw the read's error; the names match exactly.
    std::optional<VelUserCore::Disclaimer> fetchPrivacyPolicy() const;
    std::optional<VelUserCore::Disclaimer> fetchTermsOfUse() const;

    // Organisation and members.
    // With no current id (or a failing callback), the first organisation;
    // none when the read fails or no row has the id.
    std::optional<VelUserCore::Organization> getCurrentOrganization(const IdReading& getOrganizationID) const;
    // Selects from each change with the id as it is now; one none and
    // finished when there is no current id. Throws the callback's or the
    // watch's error.
    combine::AnyPublisher<std::optional<VelUserCore::Organization>> watchCurrentOrganization(
        const IdReading& getOrganizationID) const;
    // Users holding a role (with their shared profile, the last one listed
    // per user), then every invitation. The readers run one after another;
    // the first failure is thrown and nothing is returned.
    std::vector<vccoreapi::OrganizationMember> fetchOrganizationMembers(
        const std::function<std::vector<VelUserCore::SharedProfile>()>& readSharedProfiles,
        const std::function<std::vector<VelUserCore::OrganizationUser>()>& readOrganizationUsers,
        const std::function<std::vector<VelUserCore::InvitedUser>()>& readInvitedUsers) const;

    // This app's store id as the `ownAppStoreId` slot reads it; none while
    // the slot is empty or the host has not given it.
    static std::optional<std::int64_t> ownAppStoreId();

private:
    template <vccommon::DatabaseStorable T>
    std::optional<std::vector<T>> readLocalRows() const {
        try {
            return localDataSourceReading_->read<T>(std::nullopt);
        } catch (...) {
            return std::nullopt;
        }
    }

    template <vccommon::DatabaseStorable T>
    std::vector<T> readLocalRowsOrEmpty() const {
        return readLocalRows<T>().value_or(std::vector<T>{});
    }

    template <vccommon::DatabaseStorable T>
    std::optional<combine::AnyPublisher<std::vector<T>>> watchLocalRows() const {
        try {
            return databaseWatching_->watch<T>();
        } catch (...) {
            return std::nullopt;
        }
    }

    template <vccommon::DatabaseStorable T>
    combine::AnyPublisher<std::vector<T>> watchLocalRowsOrOneEmptyList() const;

    VelDatabase(const std::shared_ptr<PowerSyncDataSource>& local, std::shared_ptr<SupabaseDataSource> remote);

    // The four local roles share one data source.
    const std::shared_ptr<PowerSyncDataSource> databaseWatching_;
    const std::shared_ptr<PowerSyncDataSource> localDataSourceReading_;
    const std::shared_ptr<SupabaseDataSource> remoteDataSourceReading_;
    const std::shared_ptr<PowerSyncDataSource> localDatabaseUpserting_;
    const std::shared_ptr<PowerSyncDataSource> localDatabaseDeleting_;
};

}  // namespace vc
