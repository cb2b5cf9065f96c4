#include "VeloraCloud/debug/SheetViewModel.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/Bundle.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/debug/DebugLogFormatter.hpp"
#include "VeloraCloud/debug/DebugTextLines.hpp"
#include "VeloraCloud/debug/DebugValueText.hpp"
#include "VeloraCloud/debug/SecretMasking.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/JWTDecoder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"

namespace vc {

namespace {

constexpr char kUnknown[] = "???";

std::string claimText(const nlohmann::json& claims, const char* name) {
    const auto found = claims.find(name);
    if (found == claims.end() || found->is_null()) {
        return kUnknown;
    }
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string identifierOrUnknown(const std::optional<foundation::UUID>& identifier) {
    return identifier ? identifier->uuidString() : kUnknown;
}

void appendRule(std::string& text) {
    text += kDebugRuleLine;
    text += '\n';
}

void appendTitle(std::string& text, const char* title) {
    appendRule(text);
    text += title;
    text += '\n';
}

// Closes one section and leaves two empty lines before the next title.
void appendSectionBreak(std::string& text) {
    appendRule(text);
    text += "\n\n";
}

}  // namespace

std::string SheetViewModel::logMailRecipient() { return vccore::Constants::debugLogMailRecipient(); }

SheetViewModel::SheetViewModel() : SheetViewModel(LogSource{}) {}

// The recipient is copied into `emailAddress` here, so a setting that changes later does not reach
// a model that already exists.
SheetViewModel::SheetViewModel(LogSource logSource)
    : emailAddress(logMailRecipient()), emailSubject(defaultEmailSubject), logSource_(std::move(logSource)) {}

std::string SheetViewModel::basicStateText() const {
    std::string text;
    const auto line = [&](const std::string& label, const std::string& value) {
        text += label;
        text += value;
        text += '\n';
    };

    auto& bundle = foundation::Bundle::main();
    if (auto identifier = bundle.identifier()) {
        line("bundleID: ", *identifier);
    }
    if (auto version = bundle.buildVersion()) {
        line("appVersion: ", *version);
    }
    if (session) {
        // All six lines depend on the token decoding, even the user's, which come from the session
        // and not from the claims. An absent email leaves the label with nothing after it.
        if (auto claims = vccore::JWTDecoder::decodeJWT(session->accessToken)) {
            line("userID: ", upperCasedIdentifier(session->user.id));
            line("isAnonymous: ", session->user.isAnonymous ? "true" : "false");
            line("email: ", session->user.email.value_or(""));
            line("sessionID: ", claimText(*claims, "session_id"));
            line("organizationID: ", claimText(*claims, "organization_id"));
            line("organizationType: ", claimText(*claims, "organization_type"));
        }
    }
    line("deviceID: ", identifierOrUnknown(vccore::DeviceIDRecorder::shared().debug_getExisting()));
    line("installationID: ", identifierOrUnknown(InstallationID::debug_getExistingInstallationID()));
    line("attributionID: ", identifierOrUnknown(AttributionIDRecorder::shared().getValue(0)));
    return text;
}

std::string SheetViewModel::fullDebugText() const {
    std::string text;
    appendTitle(text, "Basic State Data");
    text += basicStateText();
    appendSectionBreak(text);
    appendTitle(text, "Detailed State Data");
    text += VeloraCloud::shared().getCloudData();
    // The dump is closed with a newline here so that the rule starts on its own line;
    // basicStateText() already ends each of its lines.
    text += '\n';
    appendSectionBreak(text);
    appendTitle(text, "Log Data");
    text += logSection();
    appendRule(text);
    return text;
}

std::string SheetViewModel::logSection() const {
    // The emptiness test must come first, since calling an empty std::function throws.
    const auto entries = logSource_.entries ? logSource_.entries() : vccommon::VelLogger::store().recent();
    const DebugLogFormatter formatter(logSource_.zone);
    std::string lines;
    for (const auto& entry : entries) {
        lines += formatter.line(entry);
    }
    // Masking runs once over the joined lines, so the tokens are collected once and not per
    // record.
    return maskSecrets(lines, knownTokens());
}

// Three places are read because they can hold different sessions: `session` is what was set on
// this model, while the client and the recorder are asked now. When they agree, the same token
// appears more than once in the list.
std::vector<std::string> SheetViewModel::knownTokens() const {
    std::vector<std::string> tokens;
    const auto add = [&](const std::string& access, const std::string& refresh) {
        tokens.push_back(access);
        tokens.push_back(refresh);
    };
    if (session) {
        add(session->accessToken, session->refreshToken);
    }
    if (auto client = InjectedValues::supabaseClient().get()) {
        if (auto current = client->auth().currentSession()) {
            add(current->accessToken, current->refreshToken);
        }
    }
    if (auto stored = vccore::SessionRecorder::shared().getValue(0)) {
        add(stored->accessToken, stored->refreshToken);
    }
    return tokens;
}

}  // namespace vc
