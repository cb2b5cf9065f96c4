#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Combine/AnyPublisher.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/UUID.hpp"
#include "VelInjected/Slot.hpp"

namespace vccommon {

// Where in the host's code an entry was logged: file, line and function.
struct DTODataSourceLogLocation {
    std::string file;
    std::int64_t line = 0;
    std::string function;

    // The caller's place. (The compilers' own builtins: clang 14 has no
    // std::source_location.)
    static DTODataSourceLogLocation here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                         const char* function = __builtin_FUNCTION()) {
        return {file, static_cast<std::int64_t>(line), function};
    }
    bool operator==(const DTODataSourceLogLocation&) const = default;
};

// A record the app builds locally from what a data source returned: what the
// widget debug screens compare with the API's JSON.
class DTO {
public:
    virtual ~DTO() = default;
    // Throws when the record cannot be encoded.
    virtual nlohmann::json encodeJSON() const = 0;
};

struct DTODataSourceLoggedError {
    foundation::UUID id;
    std::exception_ptr error;
    std::string file;
    std::int64_t line = 0;
    std::string function;
    foundation::Date timestamp;
};

struct DTODataSourceLoggedWarning {
    foundation::UUID id;
    std::string message;
    std::string details;
    std::string file;
    std::int64_t line = 0;
    std::string function;
    foundation::Date timestamp;

    bool operator==(const DTODataSourceLoggedWarning&) const = default;
};

// What an info carries: one text, or a value before and after a change.
struct DTODataSourceLogChange {
    std::string oldText;
    std::string newText;
    bool operator==(const DTODataSourceLogChange&) const = default;
};
using DTODataSourceLogContent = std::variant<std::string, DTODataSourceLogChange>;

struct DTODataSourceLoggedInfo {
    foundation::UUID id;
    std::string message;
    DTODataSourceLogContent content;
    std::string file;
    std::int64_t line = 0;
    std::string function;
    foundation::Date timestamp;

    bool operator==(const DTODataSourceLoggedInfo&) const = default;
};

// One response of the API, with what finds the local record built from it:
// the name of that record's type, the request path and its parameters.
struct DTODataSourceLoggedAPIResponse {
    std::string id;  // a UUID in text form, as the data source gave it
    std::string name;
    std::string json;
    std::string dtoTypeName;
    std::string requestPath;
    std::string file;
    std::int64_t line = 0;
    std::string function;
    foundation::Date timestamp;
    std::map<std::string, std::string> parameters;

    bool operator==(const DTODataSourceLoggedAPIResponse&) const = default;
};

// The host's log of what its data sources did. Each publisher gives the
// current whole list of its kind at once to a new subscriber and again after
// every change, in the order logged; none fails. Subscribers are called on
// the logging thread.
class DTODataSourceLogging {
public:
    // Finds the local record for an API response (its id, DTO type name,
    // request path and parameters): null when there is none; throws when
    // resolving fails. May block; callers run it off the main thread.
    using LocalDTOResolver = std::function<std::shared_ptr<const DTO>(
        const std::string& id, const std::string& dtoTypeName, const std::string& requestPath,
        const std::map<std::string, std::string>& parameters)>;

    virtual ~DTODataSourceLogging() = default;

    virtual combine::AnyPublisher<std::vector<DTODataSourceLoggedError>> loggedErrors() const = 0;
    virtual combine::AnyPublisher<std::vector<DTODataSourceLoggedInfo>> loggedInfos() const = 0;
    virtual combine::AnyPublisher<std::vector<DTODataSourceLoggedWarning>> loggedWarnings() const = 0;
    virtual combine::AnyPublisher<std::vector<DTODataSourceLoggedAPIResponse>> loggedAPIResponses() const = 0;
    // Empty when the host resolves nothing.
    virtual LocalDTOResolver localDTOResolver() const = 0;
    // One value each time anything is logged.
    virtual combine::AnyPublisher<combine::Void> didLog() const = 0;
};

}  // namespace vccommon

namespace InjectedValues {

// The host's data-source logger; empty until the host sets one.
velinjected::Slot<std::shared_ptr<vccommon::DTODataSourceLogging>>& dtoDataSourceLogger();

}  // namespace InjectedValues
