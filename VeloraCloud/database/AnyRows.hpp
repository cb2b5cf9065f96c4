#pragma once

#include <atomic>
#include <cstddef>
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
// Each row goes straight from its record into the rows' shared table: a list
// of all the records first would double what a large table's read allocates.
template <vccommon::DatabaseStorable R>
AnyRows readAny() {
    // Reads of one table tend to give about as many rows as the last one.
    static std::atomic<std::size_t> lastRowCount{0};
    vccommon::RecordDictionaries<R> rows(lastRowCount.load(std::memory_order_relaxed));
    std::size_t count = 0;
    VelDatabase::shared().forEachLocal<R>([&](R&& record) {
        rows.add(std::move(record));
        ++count;
    });
    lastRowCount.store(count, std::memory_order_relaxed);
    return std::move(rows).finish();
}

// R's shared watch (see VelDatabase::watch), each delivered list as
// readAny() gives it. Fails when the watch cannot be obtained.
template <vccommon::DatabaseStorable R>
combine::AnyPublisher<AnyRows> watchAny() {
    return VelDatabase::shared().watch<R>().map([](const std::vector<R>& records) {
        vccommon::RecordDictionaries<R> rows(records.size());
        for (const R& record : records) {
            rows.add(record);
        }
        return std::move(rows).finish();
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
