/*
 * Collects record types under one schema name and derives the tables to open the database with.
 * Registration checks the type's schema, then appends the type, its table and its attachment
 * tables under one lock, so readers never see half of a registration. The schema name is constant
 * and needs no lock.
 */
#include "VeloraCloud/database/VelSchema.hpp"

#include <cstdio>
#include <cstdlib>

#include "PowerSync/AttachmentTable.hpp"
#include "VelModels/FeatureFlags.hpp"

namespace vc {

std::string powerSyncAttachementTableName(std::string_view tableName, std::string_view columnName) {
    std::string name = "attachments_";
    name += tableName;
    name += '_';
    name += columnName;
    return name;
}

VelSchema::VelSchema(std::string name) : name_(std::move(name)) {}

std::vector<powersync::Table> VelSchema::tables() const {
    std::lock_guard lock(mutex_);
    return tables_;
}

std::vector<const vccommon::RecordType*> VelSchema::registeredTypes() const {
    std::lock_guard lock(mutex_);
    return registeredTypes_;
}

void VelSchema::registerType(const vccommon::RecordType& type) {
    if (type.schema != name_) {
        const std::string message = "Attempted to register table/type: " + type.tableName +
                                    " against the wrong schema. Required schema: " + name_ +
                                    ", derived schema: " + type.schema;
        // Flushed by hand, since abort() doesn't promise to write out buffered output.
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    const bool storageEnabled = velmodels::FeatureFlags::VEL_STORAGE_ENABLED.load();
    std::lock_guard lock(mutex_);
    // Only the address is kept, so the record type must outlive the schema; contains() compares
    // these addresses.
    registeredTypes_.push_back(&type);
    if (type.table) {
        tables_.push_back(*type.table);
    }
    if (storageEnabled && type.fileKeyStrings) {
        for (const std::string& key : *type.fileKeyStrings) {
            // For table "note" with file key "image" this adds "attachments_note_image".
            tables_.push_back(powersync::AttachmentTable(powerSyncAttachementTableName(type.tableName, key)));
        }
    }
}

bool VelSchema::contains(const vccommon::RecordType& type) const {
    std::lock_guard lock(mutex_);
    for (const vccommon::RecordType* registered : registeredTypes_) {
        if (registered == &type) {
            return true;
        }
    }
    return false;
}

bool operator==(const VelSchema& a, const VelSchema& b) {
    if (a.name_ != b.name_) {
        return false;
    }
    // Must come before the lock: locking one mutex twice is undefined behaviour.
    if (&a == &b) {
        return true;
    }
    // Takes both locks without deadlock, even when another thread compares b with a.
    std::scoped_lock lock(a.mutex_, b.mutex_);
    return a.registeredTypes_.size() == b.registeredTypes_.size();
}

}  // namespace vc
