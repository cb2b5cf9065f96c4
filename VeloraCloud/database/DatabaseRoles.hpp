#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "VelModels/PaginationOptions.hpp"
#include "VeloraCloudCommon/DatabaseStorable.hpp"

// The roles behind VelDatabase, as what a type must offer for record type T.
// A role is generic over the record type, which a virtual interface cannot
// be, so code that takes "any watcher" or "any upserter" is a template
// constrained by these.
namespace vc {

template <class S, class T>
concept DataSourceReading = vccommon::DatabaseStorable<T> &&
                            requires(const S& source, const std::optional<velmodels::PaginationOptions>& page) {
                                { source.template read<T>(page) } -> std::same_as<std::vector<T>>;
                            };

template <class S, class T>
concept DatabaseWatching = vccommon::DatabaseStorable<T> && requires(S& source) {
    { source.template watch<T>() } -> std::same_as<combine::AnyPublisher<std::vector<T>>>;
};

template <class S, class T>
concept LocalDatabaseUpserting = vccommon::DatabaseStorable<T> &&
                                 requires(const S& source, const T& value, const std::vector<T>& values) {
                                     source.localUpsert(value);
                                     source.localUpsert(values);
                                 };

template <class S, class T>
concept LocalDatabaseDeleting = vccommon::DatabaseStorable<T> && requires(const S& source, const std::string& id) {
    source.template localDelete<T>(id);
};

}  // namespace vc
