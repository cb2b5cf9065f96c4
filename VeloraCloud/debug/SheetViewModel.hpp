#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DateText.hpp"
#include "Supabase/Session.hpp"
#include "VeloraCloudCommon/LogRecord.hpp"

namespace vc {

// The texts of the debug menu: the basic state at its head, and the full
// debug text (basic state, the facade's state dump, the in-memory log) that
// it mails and copies. One per opened menu. Tokens never appear whole: the
// session lines show them masked, and log lines are masked too, in case a
// line quotes a token.
class SheetViewModel {
public:
    using LogEntries = std::function<std::vector<vccommon::LogRecord>()>;

    // What a test pins; the defaults read the process's logger on the
    // device's clock face.
    struct LogSource {
        LogEntries entries;  // empty: VelLogger::store().recent()
        foundation::TimeZoneKind zone = foundation::TimeZoneKind::local;
    };

    static constexpr char defaultEmailSubject[] = "Log dump";
    // The log mail's recipient: the "debugLogMailRecipient" setting.
    static std::string logMailRecipient();

    SheetViewModel();
    explicit SheetViewModel(LogSource logSource);

    // The session of the status the overlay last saw; none when it saw none.
    std::optional<supabase::Session> session;
    std::string emailAddress;
    std::string emailSubject;

    // bundleID, appVersion, the session's user and claims (only with a
    // session whose token decodes), then the device, installation and
    // attribution identifiers; "???" for what is missing. Reading it creates
    // the attribution identifier when there is none. Never throws.
    std::string basicStateText() const;
    // The basic state, the state dump and the log, each section titled
    // between two rule lines. Never throws.
    std::string fullDebugText() const;

private:
    std::string logSection() const;
    // Every token this process holds for the current user, whatever their shape.
    std::vector<std::string> knownTokens() const;

    LogSource logSource_;
};

}  // namespace vc
