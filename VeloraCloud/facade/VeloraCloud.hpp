#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Combine/AnyPublisher.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "Runtime/Task.hpp"
#include "VelInjected/Slot.hpp"
#include "VelModels/DeviceType.hpp"
#include "VelModels/VeloraCloudError.hpp"
#include "VeloraCloud/common/InternalError.hpp"
#include "VeloraCloud/common/Provider.hpp"
#include "VeloraCloud/database/UserDatabaseAccessing.hpp"
#include "VeloraCloud/facade/DeleteAccountManager.hpp"
#include "VeloraCloud/identity/DeviceSessionMonitoring.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloud/identity/ExplicitSignInManager.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/identity/SessionRefreshing.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloud/records/AttributionValueCollecting.hpp"
#include "VeloraCloud/records/InstallationValueCollecting.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VeloraCloudCore/NetworkObserving.hpp"
#include "VeloraCloudCore/OrganizationTypeJWT.hpp"
#include "VeloraCloudCore/ProactiveSessionObserving.hpp"
#include "VeloraCloudCore/SessionEnforcing.hpp"
#include "VeloraCloudCore/VCSession.hpp"

namespace vc {

// The host's entry point to the cloud layer: one process-wide instance.
//
// A host calls setup() once at start-up, from one thread, before anything
// else, then didOpenApp() on every app start. Every other call blocks until
// it is done and may come from any thread. Events and errors reach the host
// through the callbacks it gives setup(): events of the framework arrive at
// its trackEvent callback as "VC_<name>", failures as "VC_Error_<name>".
//
//   auto& cloud = vc::VeloraCloud::shared();
//   cloud.setup(std::nullopt, std::nullopt, std::nullopt, onEvent, onError, false,
//               [] { return std::optional<std::string>("analytics"); }, false,
//               std::make_shared<vccore::ProactiveSessionObserver>());
//   cloud.didOpenApp();
//   std::string token = cloud.getAccessToken();
class VeloraCloud {
public:
    using Provider = vc::Provider;
    using InternalError = vc::InternalError;
    using TrackEventCallback = vccommon::EventSink;
    using RecordErrorCallback = std::function<void(const std::exception_ptr& error)>;
    using AnalyticsSchemaNameReader = std::function<std::optional<std::string>()>;
    using SignInRequestHandler = std::function<void()>;
    using UserIdReader = std::function<std::optional<std::string>()>;
    // May throw; its failure reaches the caller of the role query unchanged.
    using OrganizationUsersReader = std::function<std::vector<VelUserCore::OrganizationUser>()>;

    // The current user's standing in an organisation.
    struct RoleStatus {
        bool isOwner = false;
        bool isAdmin = false;
        std::string roleName;

        bool operator==(const RoleStatus&) const = default;
    };

    // Built on first touch, once per process, and never destroyed: building it
    // starts the network observer, warms up the attribution identifier and
    // makes the installation identifier. Touching it again from inside its own
    // construction is a logic error (std::logic_error).
    static VeloraCloud& shared();

    VeloraCloud(const VeloraCloud&) = delete;
    VeloraCloud& operator=(const VeloraCloud&) = delete;

    // --- Setup and app open ----------------------------------------------

    // Creates the backend client for `supabaseBaseURL` (none: the sandbox or
    // production URL of the settings, as the environment manager's target
    // says) with the backend key of the settings, and stores it; keeps the
    // host's callbacks; creates the analytics upload connector unless
    // `isIOSExtension` or `getAnalyticsSchemaName` yields none (it is never
    // called in an extension); starts the device-session monitor and, in a
    // task, `proactiveSessionObserver` (when given). `supabaseKey`,
    // `powerSyncBaseURL` and `debug` are not read. Never throws: a second call
    // changes nothing and reports "already_setup"; a base URL the client
    // refuses is logged and leaves the framework not set up.
    void setup(std::optional<std::string> supabaseBaseURL, std::optional<std::string> supabaseKey,
               std::optional<std::string> powerSyncBaseURL, TrackEventCallback trackEvent,
               RecordErrorCallback recordError, bool debug, AnalyticsSchemaNameReader getAnalyticsSchemaName,
               bool isIOSExtension, std::shared_ptr<vccore::ProactiveSessionObserving> proactiveSessionObserver);

    // Makes sure there is a session (signing in anonymously when there is
    // none), then starts the device upsert in the background. Throws only
    // VeloraCloudError::notSetUp() (before setup, doing nothing); a failed
    // enforcement or upsert is reported where it happens, not here.
    void didOpenApp();

    // Whether a backend client is in place (the supabaseClient slot holds one).
    bool isSetup() const;

    InstallationValueCollecting& installationValueCollection() const { return installationValueCollection_; }
    AttributionValueCollecting& attributionValueCollection() const { return attributionValueCollection_; }

    // A link to the picture of `deviceType`, or none; never throws.
    std::optional<std::string> nativeGetDeviceTypeImageURL(velmodels::DeviceType deviceType) const;
    // The "provider" text of the backend's current user's app metadata, or none.
    std::optional<std::string> nativeGetCurrentProvider() const;
    // The user named by the stored session's access token, or none.
    std::optional<std::string> getUserId() const;

    // The local user database, for the debug tools.
    std::shared_ptr<UserDatabaseAccessing> userDatabaseAccessing() const;

    // --- Sign-in, sign-up and account deletion ---------------------------

    // Makes sure there is a session, then signs in with `provider`. Throws
    // the enforcement's failure unchanged; a failed sign-in restores the
    // previous session, is published on accountSignInErrors and thrown, both
    // as VeloraCloudError::wrapping(the failure).
    void signInExplicitly(Provider provider);
    // Makes sure there is a session, then links `provider` to the anonymous
    // account (a user who is not anonymous links nothing and still counts as
    // signed in). A failed link is published wrapped and thrown unwrapped.
    void performSignUp(Provider provider);
    // Signs in with `provider`, then enforces and refreshes the session.
    // Publishes nothing; failures are thrown as VeloraCloudError::wrapping.
    void signInExplicitlyWithoutAnonymousAliasUpsert(Provider provider);

    // Asks the host to show its sign-in flow: calls requestSignInHandler on
    // the calling thread, when one is set.
    void requestToSignInFlow() const;
    SignInRequestHandler requestSignInHandler() const;
    void setRequestSignInHandler(SignInRequestHandler handler);

    // One signal per successful signInExplicitly / performSignUp.
    combine::AnyPublisher<combine::Void> accountSignIns() const;
    // One wrapping error per failed signInExplicitly / performSignUp that got past enforcement.
    combine::AnyPublisher<velmodels::VeloraCloudError> accountSignInErrors() const;
    // One signal per completed deleteAccount.
    combine::AnyPublisher<combine::Void> accountDeletions() const;

    // Signs in again with the account's provider, deletes the account at the
    // backend, then makes sure there is a (new) session. Any failure is
    // thrown unchanged and ends it there.
    void deleteAccount();
    // The re-authentication before a deletion. Throws InternalError::noProvider()
    // unless the current user's provider is exactly "apple" or "google".
    void handlePreDeletionReauth();

    // --- Access token, claims and roles ----------------------------------

    // Online: the enforced session's token. Offline: the stored session's
    // token as it is, even expired. Throws
    // VeloraCloudError::offlineWithoutSession() when offline with nothing
    // stored, and the enforcement's other failures unchanged.
    std::string getAccessToken();
    // Claims of getAccessToken()'s token (its failures are thrown unchanged).
    std::optional<std::string> getOrganizationIdFromJWTToken();
    std::optional<std::string> getSessionIdFromJWTToken();
    std::optional<bool> getIsAnonymousFromJWT();
    // The organisation type, case-insensitively; personal when missing or unknown.
    vccore::OrganizationTypeJWT getOrganizationTypeFromJWTToken();
    // Whether the organisation type is business or education, case-insensitively.
    bool isBusinessOrganization();

    // The role of the first row of the current user (exact role names
    // "OWNER", "ADMIN", "EDITOR", "BILLING MANAGER", "VIEWER", "GUEST");
    // none without a user, a matching row, or a known role name.
    static std::optional<RoleStatus> getCurrentUserRoleStatus(const UserIdReader& getUserId,
                                                              const OrganizationUsersReader& readOrganizationUsers);
    // Each user's role name (the last row of a user wins); rows without a
    // user or role are left out, any role text is kept.
    std::unordered_map<std::string, std::string> fetchRoleNamesByUserIdForCurrentOrg(
        const OrganizationUsersReader& readOrganizationUsers) const;

    // --- Errors and events -----------------------------------------------

    // Whether `error` means the user (or the task) gave up, rather than a
    // failure: looks through wrapping VeloraCloudErrors to the innermost error.
    static bool isUserCancellation(const std::exception_ptr& error);
    static bool isUserCancellation(const std::exception& error);

    // Hand an event to whatever sink the trackEvent / trackError slot holds
    // now; without one, nothing happens. Runs on the calling thread.
    void trackEvent(const std::string& eventName, const vccommon::EventParameters& parameters = std::nullopt) const;
    void trackError(const std::string& eventName, const vccommon::EventParameters& parameters = std::nullopt) const;

    // Hands `error` to the host's error callback, if one was given; otherwise
    // drops it. Runs on the calling thread.
    void recordError(const std::exception_ptr& error) const;

    // --- Debug tools ---------------------------------------------------------

    // Wipes this device's local cloud state. Before it returns: the entries of
    // the "AttributionUpsertRecorder" and "DeviceUpsertRecorder" suites and
    // the value collections' stored values (not the adid). In two background
    // tasks it does not wait for: the stored session and device identifier,
    // and the user database's rows. A failed database clear is logged and
    // reported ("debug_clear_user_database"); nothing is thrown.
    void debug_clearCloudData();
    // The state dump of the debug menu: the first local installation,
    // attribution and device rows (only with a signed-in backend client),
    // the value collections' values, the stored session, the attribution,
    // installation and device identifiers, and the client's session. Tokens
    // appear only masked. Reading it creates the attribution identifier when
    // there is none. Never throws.
    std::string getCloudData();
    // Remove the value collections' stored entries; a suite that cannot be
    // opened is skipped. The adid is kept.
    static void clearAttributionValueCollection();
    static void clearInstallationValueCollection();
    // Wipes the backend client's stored session.
    static void debug_clearSupbaseKeychain();

    // --- Test seams --------------------------------------------------------

    // Stands in for the host's error callback (an empty function removes it).
    void setRecordErrorForTesting(RecordErrorCallback callback);
    // Stands in for the explicit sign-in manager; null restores the default one.
    void setExplicitSignInManagingForTesting(std::shared_ptr<ExplicitSignInManaging> manager);
    // debug_clearCloudData(), handing back its two background tasks (the core
    // clear, then the database clear) so a test can wait for them.
    std::pair<runtime::TaskHandle<void>, runtime::TaskHandle<void>> debug_clearCloudDataForTesting();
    // Runs `step` inside the construction of the shared instance, to exercise
    // what may happen while it is being built. Set it before the first touch.
    static void setConstructionStepForTesting(std::function<void()> step);

private:
    VeloraCloud();

    // The instance if built; builds it when nobody is building it yet; none
    // (without waiting) while it is being built.
    static VeloraCloud* sharedUnlessBeingBuilt();

    // The session enforcer of the slot; InternalError::sessionFailure() when the slot is empty.
    vccore::VCSession enforce() const;
    std::shared_ptr<ExplicitSignInManaging> explicitSignInManaging() const;
    std::optional<vccore::VCSession> readSessionFromLocalStore() const;
    // Sends `eventName` with `prefix` in front to the host's trackEvent callback, if any.
    void forwardToHost(const std::string& prefix, const std::string& eventName,
                       const vccommon::EventParameters& parameters) const;
    void reportFailedSignIn(const char* methodName, const std::exception_ptr& error,
                            const vccore::VCSession& previousSession);

    const std::shared_ptr<ExplicitSignInManaging> defaultExplicitSignInManaging_;
    const DeleteAccountManager deleteAccountManaging_;
    InstallationValueCollecting& installationValueCollection_;
    AttributionValueCollecting& attributionValueCollection_;

    velinjected::Injected<std::shared_ptr<DeviceUpserting>> deviceUpserting_{InjectedValues::deviceUpserting};
    velinjected::Injected<std::shared_ptr<vccore::SessionEnforcing>> sessionEnforcing_{InjectedValues::sessionEnforcing};
    velinjected::Injected<std::shared_ptr<vccore::NetworkObserving>> networkObservable_{
        InjectedValues::networkObservable};
    velinjected::Injected<std::shared_ptr<UserDatabaseAccessing>> userDatabaseAccessing_{
        InjectedValues::userDatabaseAccessing};
    velinjected::Injected<std::shared_ptr<SessionRefreshing>> sessionRefreshing_{InjectedValues::sessionRefreshing};
    velinjected::Injected<std::shared_ptr<DeviceSessionMonitoring>> deviceSessionMonitoring_{
        InjectedValues::deviceSessionMonitoring};

    combine::PassthroughSubject<combine::Void> accountSignIns_;
    combine::PassthroughSubject<velmodels::VeloraCloudError> accountSignInErrors_;
    combine::PassthroughSubject<combine::Void> accountDeletions_;

    // The host may set these from any thread while framework threads read them.
    mutable std::mutex callbacksMutex_;
    TrackEventCallback trackEvent_;
    RecordErrorCallback recordError_;
    SignInRequestHandler requestSignInHandler_;
    std::shared_ptr<ExplicitSignInManaging> explicitSignInManagingOverride_;
};

}  // namespace vc
