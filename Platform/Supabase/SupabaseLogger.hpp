#pragma once

#include <string>

namespace supabase {

enum class SupabaseLogLevel { verbose, debug, warning, error };

// One line from the client. `system` names the part that wrote it ("auth",
// "http", "rest", "storage"). Messages never carry a token, key, header
// value or body.
struct SupabaseLogMessage {
    SupabaseLogLevel level = SupabaseLogLevel::debug;
    std::string system;
    std::string message;
};

// Receives the client's log lines; called from whichever thread did the work,
// so implementations must be thread-safe.
class SupabaseLogger {
public:
    virtual ~SupabaseLogger() = default;
    virtual void log(const SupabaseLogMessage& message) = 0;
};

}  // namespace supabase
