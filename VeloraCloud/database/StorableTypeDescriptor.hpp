#pragma once

#include <string>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VeloraCloudCommon/AnyValue.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCommon/RecordType.hpp"

namespace vc {

// Rows of a record type that the caller need not know: each record as its
// dictionary (see vccommon::asDictionary).
using AnyRows = std::vector<vccommon::AnyDictionary>;

// What code that shows rows of any registered type needs of one: its names
// and its rows as dictionaries (readAny<R>() and watchAny<R>() of AnyRows.hpp).
// One per record type, never destroyed.
struct StorableTypeDescriptor {
    const vccommon::RecordType& recordType;
    AnyRows (*readAny)();
    combine::AnyPublisher<AnyRows> (*watchAny)();

    const std::string& tableName() const { return recordType.tableName; }
    const std::string& schema() const { return recordType.schema; }
};

// R's descriptor, made and registered for lookup on first use. Defined in
// AnyRows.hpp; the record types of the six schemas have theirs compiled in
// the framework, so this declaration is enough for them.
template <vccommon::DatabaseStorable R>
const StorableTypeDescriptor& storableTypeDescriptor();

// The descriptor of a record type whose descriptor has been made, or null.
// The schemas of the local database make one for each type they register.
const StorableTypeDescriptor* storableTypeDescriptor(const vccommon::RecordType& type);

namespace detail {
void registerStorableTypeDescriptor(const StorableTypeDescriptor& descriptor);
}  // namespace detail

}  // namespace vc
