#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "PowerSync/Table.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace vc {

// "attachments_" + tableName + "_" + columnName: the table that keeps the
// files behind one file key of a record type.
std::string powerSyncAttachementTableName(std::string_view tableName, std::string_view columnName);

// A named group of record types that the local user database holds, with the
// table definitions it is opened from: one per registered type, each followed
// by the attachment tables of its file keys when file storage was enabled at
// registration. Schemas are filled once, then only read.
class VelSchema {
public:
    explicit VelSchema(std::string name);

    VelSchema(const VelSchema&) = delete;
    VelSchema& operator=(const VelSchema&) = delete;

    const std::string& name() const { return name_; }
    // Snapshots: later registrations do not change a list already returned.
    std::vector<powersync::Table> tables() const;
    std::vector<const vccommon::RecordType*> registeredTypes() const;

    // Adds R, its table definition and, while FeatureFlags::VEL_STORAGE_ENABLED
    // is set, one attachment table per file key. A type registered twice is
    // listed twice. A type of another schema is a programming error: the
    // process stops with "Attempted to register table/type: <table name>
    // against the wrong schema. Required schema: <name>, derived schema:
    // <the type's schema>".
    template <vccommon::DatabaseStorable R>
    void registerDatabaseStorable() {
        registerType(vccommon::recordType<R>());
    }
    void registerType(const vccommon::RecordType& type);

    // Whether this very record type (not merely one with the same names) is registered.
    template <vccommon::DatabaseStorable R>
    bool contains() const {
        return contains(vccommon::recordType<R>());
    }
    bool contains(const vccommon::RecordType& type) const;

    // Same name and the same number of registered types; which types they
    // are is not compared.
    friend bool operator==(const VelSchema& a, const VelSchema& b);

    // The six schemas of the local database, each built once on first use
    // (registering its record types in a fixed order) and shared afterwards:
    // "vel_user_core", "vel_erp_core", "agent", "tools", "translation" and
    // "education", which registers nothing.
    static std::shared_ptr<VelSchema> velUserCore();
    static std::shared_ptr<VelSchema> velErpCore();
    static std::shared_ptr<VelSchema> agent();
    static std::shared_ptr<VelSchema> tools();
    static std::shared_ptr<VelSchema> translation();
    static std::shared_ptr<VelSchema> education();

private:
    mutable std::mutex mutex_;
    std::vector<powersync::Table> tables_;
    std::vector<const vccommon::RecordType*> registeredTypes_;
    const std::string name_;
};

}  // namespace vc
