#pragma once

#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/database/StorableTypeDescriptor.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloudCommon/RecordDictionary.hpp"

namespace vc {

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

template <vccommon::DatabaseStorable R>
const StorableTypeDescriptor& storableTypeDescriptor() {
    static const StorableTypeDescriptor& descriptor = []() -> const StorableTypeDescriptor& {
        const auto& made = *new StorableTypeDescriptor{vccommon::recordType<R>(), &readAny<R>, &watchAny<R>};
        detail::registerStorableTypeDescriptor(made);
        return made;
    }();
    return descriptor;
}

}  // namespace vc
