/*
 * Holds the parts shared by HTTP transports: header lookup and the two texts of a transport error.
 * description() is for logs and combines the kind with the detail, while localizedDescription() is
 * for users and depends on the kind alone.
 */
#include "Supabase/HttpTransport.hpp"

#include "Foundation/URL.hpp"

namespace supabase {

// Scans in order and returns the first match, so later headers of the same name are not seen;
// "content-range" finds "Content-Range".
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (foundation::equalsIgnoringASCIICase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

TransportError::TransportError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

namespace {
const char* kindName(TransportError::Kind kind) {
    // Has no default case, so compilers can warn when a new kind is not handled. The return after
    // the switch covers values outside the enum.
    switch (kind) {
        case TransportError::Kind::cannotConnect: return "cannotConnect";
        case TransportError::Kind::timedOut: return "timedOut";
        case TransportError::Kind::connectionLost: return "connectionLost";
        case TransportError::Kind::tlsFailure: return "tlsFailure";
        case TransportError::Kind::invalidRequest: return "invalidRequest";
        case TransportError::Kind::other: return "other";
    }
    return "other";
}
}  // namespace

std::string TransportError::description() const {
    // Gives for example "TransportError.timedOut: " followed by the detail.
    return std::string("TransportError.") + kindName(kind_) + ": " + detail_;
}

std::string TransportError::localizedDescription() const {
    switch (kind_) {
        case Kind::cannotConnect: return "Could not connect to the server.";
        case Kind::timedOut: return "The request timed out.";
        case Kind::connectionLost: return "The network connection was lost.";
        case Kind::tlsFailure: return "A secure connection to the server could not be made.";
        case Kind::invalidRequest: return "The request could not be sent.";
        case Kind::other: return "The request failed.";
    }
    return "The request failed.";
}

}  // namespace supabase
