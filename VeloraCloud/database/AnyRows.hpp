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
// Each row goes straight from its record into its dictionary: a list of
// all the records first would double what a large table's read allocates.
template <vccommon::DatabaseStorable R>
AnyRows readAny() {
    // Reads of one table tend to give about as many rows as the last one.
    static std::atomic<std::size_t> lastRowCount{0};
    AnyRows rows;
    rows.reserve(lastRowCount.load(std::memory_order_relaxed));
    VelDatabase::shared().forEachLocal<R>([&rows](R&& record) { rows.push_back(vccommon::asDictionary(std::move(record))); });
    lastRowCount.store(rows.size(), std::memory_order_relaxed);
    if (rows.size() < rows.capacity() / 2) {
        rows.shrink_to_fit();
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
