// The facade's state dump.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Decimal.hpp"
#include "Foundation/UUID.hpp"
#include "Foundation/UserDefaults.hpp"
#include "VelModels/ReadMode.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/debug/DebugTextLines.hpp"
#include "VeloraCloud/debug/DebugValueText.hpp"
#include "VeloraCloud/debug/SecretMasking.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/InstallationID.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/records/AttributionIDRecorder.hpp"
#include "VeloraCloud/records/AttributionValueCollection.hpp"
#include "VeloraCloud/records/InstallationValueCollection.hpp"
#include "VeloraCloudCommon/RecordText.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/DeviceIDRecorder.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

namespace {

// Asks the client slot anew at each call, so a caller gets the session of that moment. A slot
// without a client and a client without a session both come back as nullopt, and callers can't
// tell the two apart.
std::optional<supabase::Session> currentClientSession() {
    if (auto client = InjectedValues::supabaseClient().get()) {
        return client->auth().currentSession();
    }
    return std::nullopt;
}

// The first local row's text form; a failed read counts as no row.
template <class Record>
std::string firstRowText() {
    // The catch-all keeps one failing table from ending the whole dump: each caller still gets a
    // text for its line, and the sections after it are still built.
    try {
        auto rows = VelDatabase::shared().read<Record>(velmodels::ReadMode::local);
        // Calling front() on an empty result would be undefined, hence the check. No sort order is
        // asked for here, so the row shown is whichever the read puts first.
        if (!rows.empty()) {
            return vccommon::describe(rows.front());
        }
    } catch (...) {
    }
    // Reached both after an empty result and after a swallowed exception, so "nil" in the dump may
    // mean either.
    return kNilText;
}

}  // namespace

// Collects the dump as separate lines, block by block, and joins them at the end. Separators are
// ordinary entries in the same list, so the order of the pushes is the order of the text. The
// labels are hand-written strings: renaming an accessor does not change its label.
std::string VeloraCloud::getCloudData() {
    std::vector<std::string> lines;
    const auto separator = [&] { lines.emplace_back(kDebugSeparatorLine); };

    // The session only serves as a gate here; its contents are not used. Without one the three row
    // blocks are missing altogether, while "nil" after one of their labels means that a session
    // was there but no row could be shown.
    if (currentClientSession()) {
        // Opened (and initialised once) before the reads; a database that
        // cannot be opened shows as no rows below.
        try {
            // The returned database is ignored, as the call is made for its effect. An empty slot
            // skips it, and the reads below run all the same.
            if (auto accessing = userDatabaseAccessing_.get()) {
                accessing->userDatabase();
            }
        } catch (...) {
        }
        lines.push_back("firstMediaSourceAttributions = " + firstRowText<VelUserCore::MediaSourceAttribution>());
        separator();
        lines.push_back("firstInstallations = " + firstRowText<VelUserCore::Installation>());
        separator();
        lines.push_back("firstDevices = " + firstRowText<VelUserCore::Device>());
        separator();
    }

    const AttributionValueCollecting& attribution = AttributionValueCollection::shared();
    lines.push_back("AttributionValueCollection.shared.adGroup = " + valueText(attribution.adGroup()));
    lines.push_back("AttributionValueCollection.shared.campaign = " + valueText(attribution.campaign()));
    lines.push_back("AttributionValueCollection.shared.clickLabel = " + valueText(attribution.clickLabel()));
    lines.push_back("AttributionValueCollection.shared.costAmount = " + valueText(attribution.costAmount()));
    lines.push_back("AttributionValueCollection.shared.costCurrency = " + valueText(attribution.costCurrency()));
    lines.push_back("AttributionValueCollection.shared.costType = " + valueText(attribution.costType()));
    lines.push_back("AttributionValueCollection.shared.creative = " + valueText(attribution.creative()));
    lines.push_back("AttributionValueCollection.shared.network = " + valueText(attribution.network()));
    lines.push_back("AttributionValueCollection.shared.trackerName = " + valueText(attribution.trackerName()));
    lines.push_back("AttributionValueCollection.shared.trackerToken = " + valueText(attribution.trackerToken()));
    separator();

    const InstallationValueCollecting& installation = InstallationValueCollection::shared();
    lines.push_back("InstallationValueCollection.shared.adjustID = " + valueText(installation.adjustID()));
    lines.push_back("InstallationValueCollection.shared.velUserID = " + valueText(installation.velUserID()));
    lines.push_back("InstallationValueCollection.shared.appleAppID = " + valueText(installation.appleAppID()));
    lines.push_back("InstallationValueCollection.shared.appleDeviceTokenAPNS = " +
                    valueText(installation.appleDeviceTokenAPNS()));
    lines.push_back("InstallationValueCollection.shared.firebaseAppInstanceID = " +
                    valueText(installation.firebaseAppInstanceID()));
    lines.push_back("InstallationValueCollection.shared.amplitudeID = " + valueText(installation.amplitudeID()));
    lines.push_back("InstallationValueCollection.shared.oneSignalID = " + valueText(installation.oneSignalID()));
    lines.push_back("InstallationValueCollection.shared.oneSignalUserID = " +
                    valueText(installation.oneSignalUserID()));
    lines.push_back("InstallationValueCollection.shared.oneSignalSubscriptionID = " +
                    valueText(installation.oneSignalSubscriptionID()));
    separator();

    // Both tokens pass through maskedToken before they join the text, as in the last block; a new
    // line that shows a session token needs the same call.
    if (auto stored = vccore::SessionRecorder::shared().getValue(0)) {
        lines.push_back("SessionRecorder.shared.getValue() = accessToken: " + maskedToken(stored->accessToken) +
                        ", refreshToken: " + maskedToken(stored->refreshToken));
    } else {
        // The std::string wrapper is needed: a literal and kNilText are both character arrays, and
        // two of those cannot be joined with +.
        lines.push_back(std::string("SessionRecorder.shared.getValue() = ") + kNilText);
    }
    separator();

    lines.push_back("UUID?.debug_getExistingAttributionID() = " +
                    valueText(AttributionIDRecorder::shared().getValue(0)));
    separator();

    lines.push_back("UUID?.debug_getExistingInstallationID() = " +
                    valueText(InstallationID::debug_getExistingInstallationID()));
    separator();

    // When the suite cannot be opened this line is left out rather than shown as "nil"; the
    // recorder's own answer and the separator still follow.
    if (auto appGroup = foundation::UserDefaults::suite(vccore::Constants::appGroup())) {
        lines.push_back("UserDefaults(suiteName: Constants.appGroup)?.object(forKey: \"DeviceIDRecorder\") = " +
                        valueText(appGroup->object(vccore::DeviceIDRecorder::storeKey)));
    }

    lines.push_back("DeviceIDRecorder.shared.debug_getExisting() = " +
                    valueText(vccore::DeviceIDRecorder::shared().debug_getExisting()));
    separator();

    // The session is fetched again, so these lines show its state now, not at the top of the dump.
    // Without a session nothing is added and the text ends with the separator above.
    if (auto session = currentClientSession()) {
        lines.push_back("currentSession?.accessToken = " + maskedToken(session->accessToken));
        lines.push_back("currentSession?.refreshToken = " + maskedToken(session->refreshToken));
        lines.push_back("currentSession?.user.id = " + upperCasedIdentifier(session->user.id));
    }

    std::string text;
    // Line feeds go between entries only, so the text has none at its end. With no session at
    // either check and the app-group suite present there are 30 entries, hence 29 joining line
    // feeds; a session at both checks adds six entries at the top and three at the bottom, making
    // 39.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines[i];
    }
    return text;
}

}  // namespace vc
