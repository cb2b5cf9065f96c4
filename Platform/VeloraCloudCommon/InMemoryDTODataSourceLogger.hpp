#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "Combine/CurrentValueSubject.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vccommon {

// A data-source logger that keeps its entries in memory: the newest
// `capacityPerKind` of each kind, older ones dropped first. Logging is safe
// from any thread; each kind's lists reach subscribers in the order logged.
class InMemoryDTODataSourceLogger final : public DTODataSourceLogging {
public:
    using Clock = std::function<foundation::Date()>;

    explicit InMemoryDTODataSourceLogger(std::size_t capacityPerKind = 1000, Clock now = foundation::Date::now);

    void logError(std::exception_ptr error, DTODataSourceLogLocation location = DTODataSourceLogLocation::here());
    void logWarning(std::string message, std::string details,
                    DTODataSourceLogLocation location = DTODataSourceLogLocation::here());
    void logInfo(std::string message, DTODataSourceLogContent content,
                 DTODataSourceLogLocation location = DTODataSourceLogLocation::here());
    // `id` is kept as given, UUID or not.
    void logAPIResponse(std::string id, std::string name, std::string json, std::string dtoTypeName,
                        std::string requestPath, std::map<std::string, std::string> parameters = {},
                        DTODataSourceLogLocation location = DTODataSourceLogLocation::here());
    void setLocalDTOResolver(LocalDTOResolver resolver);

    combine::AnyPublisher<std::vector<DTODataSourceLoggedError>> loggedErrors() const override;
    combine::AnyPublisher<std::vector<DTODataSourceLoggedInfo>> loggedInfos() const override;
    combine::AnyPublisher<std::vector<DTODataSourceLoggedWarning>> loggedWarnings() const override;
    combine::AnyPublisher<std::vector<DTODataSourceLoggedAPIResponse>> loggedAPIResponses() const override;
    LocalDTOResolver localDTOResolver() const override;
    combine::AnyPublisher<combine::Void> didLog() const override;

private:
    template <class Entry>
    void append(combine::CurrentValueSubject<std::vector<Entry>>& subject, Entry entry);

    const std::size_t capacity_;
    const Clock now_;
    // Held across a send, so each kind's lists are published in the order
    // they were made; recursive, so a subscriber may log from its callback.
    std::recursive_mutex sendMutex_;
    mutable std::mutex resolverMutex_;
    LocalDTOResolver resolver_;
    combine::CurrentValueSubject<std::vector<DTODataSourceLoggedError>> errors_{{}};
    combine::CurrentValueSubject<std::vector<DTODataSourceLoggedInfo>> infos_{{}};
    combine::CurrentValueSubject<std::vector<DTODataSourceLoggedWarning>> warnings_{{}};
    combine::CurrentValueSubject<std::vector<DTODataSourceLoggedAPIResponse>> apiResponses_{{}};
    combine::PassthroughSubject<combine::Void> didLog_;
};

}  // namespace vccommon
