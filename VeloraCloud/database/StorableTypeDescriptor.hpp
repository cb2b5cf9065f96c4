#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloudCommon/AnyValue.hpp"
#include "VeloraCloudCommon/RecordDictionary.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace vc {

// Rows of a record type that the caller need not know: each record as its
// dictionary (see vccommon::asDictionary).
using AnyRows = std::vector<vccommon::AnyDictionary>;

// Every local row of R's table, in the order the database returns them, each
// as a dictionary. Fails as VelDatabase::read does.
template <vccommon::DatabaseStorable R>
AnyRows readAny() {
    std::vector<R> records = VelDatabase::shared().read<R>(velmodels::ReadMode::local);
    AnyRows rows;
    rows.reserve(records.size());
    for (R& record : records) {
        rows.push_back(vccommon::asDictionary(std::move(record)));
    }
    return rows;
}

// R's shared watch (see VelDatabase::watch), each delivered list as
// readAny() gives it. Fails when the watch cannot be obtained.
template <vccommon::DatabaseStorable R>
combine::AnyPublisher<AnyRows> watchAny() {
    return VelDatabase::shared().watch<R>().map([](const std::vector<R>& records) {
        AnyRows rows;
        rows.reserve(records.size());
        for (const R& record : records) {
            rows.push_back(vccommon::asDictionary(record));
        }
        return rows;
    });
}

// What code that shows rows of any registered type needs of one: its names
// and its rows as dictionaries. One per record type, never destroyed.
struct StorableTypeDescriptor {
    const vccommon::RecordType& recordType;
    AnyRows (*readAny)();
    combine::AnyPublisher<AnyRows> (*watchAny)();

    const std::string& tableName() const { return recordType.tableName; }
    const std::string& schema() const { return recordType.schema; }
};

namespace detail {
void registerStorableTypeDescriptor(const StorableTypeDescriptor& descriptor);
}  // namespace detail

// R's descriptor, made and registered for lookup on first use.
template <vccommon::DatabaseStorable R>
const StorableTypeDescriptor& storableTypeDescriptor() {
    static const StorableTypeDescriptor& descriptor = [] () -> const StorableTypeDescriptor& {
        const auto& made = *new StorableTypeDescriptor{vccommon::recordType<R>(), &readAny<R>, &watchAny<R>};
        detail::registerStorableTypeDescriptor(made);
        return made;
    }();
    return descriptor;
}

// The descriptor of a record type whose descriptor has been made, or null.
// The schemas of the local database make one for each type they register.
const StorableTypeDescriptor* storableTypeDescriptor(const vccommon::RecordType& type);

}  // namespace vc
