/*
 * Keeps the most recent entries of each kind in memory and publishes them. Each log method builds
 * an entry from its arguments, the caller's location and the clock, then hands it to append, which
 * sends the whole new list to that kind's subject and afterwards signals didLog. One mutex orders
 * the sends of all kinds; the resolver has its own.
 */
#include "VeloraCloudCommon/InMemoryDTODataSourceLogger.hpp"

#include <utility>

namespace vccommon {

// At least one entry is kept: with a capacity of 0, append would try to erase an entry from an
// empty list.
InMemoryDTODataSourceLogger::InMemoryDTODataSourceLogger(std::size_t capacityPerKind, Clock now)
    : capacity_(capacityPerKind == 0 ? 1 : capacityPerKind), now_(std::move(now)) {}

template <class Entry>
void InMemoryDTODataSourceLogger::append(combine::CurrentValueSubject<std::vector<Entry>>& subject, Entry entry) {
    {
        // Held from reading the list until the new one is sent. Otherwise two threads could start
        // from the same list, and the later send would drop the other's entry.
        std::lock_guard lock(sendMutex_);
        std::vector<Entry> entries = subject.value();
        if (entries.size() >= capacity_) {
            // Drops the oldest entries to leave room for one more: with a capacity of 3 and 3
            // entries, 3 - 3 + 1 = 1 goes.
            entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - capacity_ + 1));
        }
        entries.push_back(std::move(entry));
        subject.send(std::move(entries));
    }
    // Sent after the list, so a subscriber that reads the lists on this signal finds the new
    // entry, unless later ones have already pushed it out. The lock is released by then.
    didLog_.send();
}

// As in the other log methods, the clock is read before append takes the lock. Threads logging at
// once can therefore call it concurrently, and their timestamps may differ slightly from the list
// order.
void InMemoryDTODataSourceLogger::logError(std::exception_ptr error, DTODataSourceLogLocation location) {
    append(errors_, DTODataSourceLoggedError{foundation::UUID::random(), std::move(error), std::move(location.file),
                                             location.line, std::move(location.function), now_()});
}

void InMemoryDTODataSourceLogger::logWarning(std::string message, std::string details,
                                             DTODataSourceLogLocation location) {
    append(warnings_, DTODataSourceLoggedWarning{foundation::UUID::random(), std::move(message), std::move(details),
                                                 std::move(location.file), location.line,
                                                 std::move(location.function), now_()});
}

void InMemoryDTODataSourceLogger::logInfo(std::string message, DTODataSourceLogContent content,
                                          DTODataSourceLogLocation location) {
    append(infos_, DTODataSourceLoggedInfo{foundation::UUID::random(), std::move(message), std::move(content),
                                           std::move(location.file), location.line, std::move(location.function),
                                           now_()});
}

void InMemoryDTODataSourceLogger::logAPIResponse(std::string id, std::string name, std::string json,
                                                 std::string dtoTypeName, std::string requestPath,
                                                 std::map<std::string, std::string> parameters,
                                                 DTODataSourceLogLocation location) {
    // The id is the caller's, not a random one as for the other kinds, since the resolver looks up
    // the local record by it.
    append(apiResponses_,
           DTODataSourceLoggedAPIResponse{std::move(id), std::move(name), std::move(json), std::move(dtoTypeName),
                                          std::move(requestPath), std::move(location.file), location.line,
                                          std::move(location.function), now_(), std::move(parameters)});
}

void InMemoryDTODataSourceLogger::setLocalDTOResolver(LocalDTOResolver resolver) {
    std::lock_guard lock(resolverMutex_);
    resolver_ = std::move(resolver);
}

combine::AnyPublisher<std::vector<DTODataSourceLoggedError>> InMemoryDTODataSourceLogger::loggedErrors() const {
    return errors_.eraseToAnyPublisher();
}

combine::AnyPublisher<std::vector<DTODataSourceLoggedInfo>> InMemoryDTODataSourceLogger::loggedInfos() const {
    return infos_.eraseToAnyPublisher();
}

combine::AnyPublisher<std::vector<DTODataSourceLoggedWarning>> InMemoryDTODataSourceLogger::loggedWarnings() const {
    return warnings_.eraseToAnyPublisher();
}

combine::AnyPublisher<std::vector<DTODataSourceLoggedAPIResponse>> InMemoryDTODataSourceLogger::loggedAPIResponses()
    const {
    return apiResponses_.eraseToAnyPublisher();
}

DTODataSourceLogging::LocalDTOResolver InMemoryDTODataSourceLogger::localDTOResolver() const {
    // Returns a copy made under the lock, so a resolver that blocks runs without holding up
    // setLocalDTOResolver.
    std::lock_guard lock(resolverMutex_);
    return resolver_;
}

combine::AnyPublisher<combine::Void> InMemoryDTODataSourceLogger::didLog() const {
    return didLog_.eraseToAnyPublisher();
}

}  // namespace vccommon

namespace InjectedValues {

// Starts with a null logger and is never destroyed, so it stays usable while the process exits.
velinjected::Slot<std::shared_ptr<vccommon::DTODataSourceLogging>>& dtoDataSourceLogger() {
    static auto& slot = *new velinjected::Slot<std::shared_ptr<vccommon::DTODataSourceLogging>>();
    return slot;
}

}  // namespace InjectedValues
