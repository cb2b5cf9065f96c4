// The demo host: links VeloraCloud the way an app does and walks through its
// start-up against a backend — setup, app open, the anonymous user and its
// claims, the device record the backend stored, the local database, and a
// sign-in with a provider. Run it through scripts/demo.sh, which starts the
// bundled local backend (whose Apple/Google sign-in is simulated) and passes
// its address and key.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Error.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloud/identity/DeviceUpserting.hpp"
#include "VeloraCloudCore/JWTDecoder.hpp"
#include "VeloraCloudCore/ProactiveSessionObserver.hpp"

namespace {

void step(const std::string& title) { std::cout << "\n== " << title << "\n"; }

// A failed expectation ends the demo with a non-zero status.
class StepFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the demo by throwing: main catches StepFailed, prints `what` and returns 1, so no later
// step runs on a state that is already wrong.
void expect(bool condition, const std::string& what) {
    if (!condition) {
        throw StepFailed(what);
    }
}

std::string text(const std::optional<std::string>& value) { return value ? *value : "(none)"; }
std::string text(const std::optional<bool>& value) { return value ? (*value ? "true" : "false") : "(none)"; }

// An exception_ptr can't be inspected directly, so it is rethrown and caught by type. Handlers are
// tried in order, and foundation::Error comes first so that its description() is used. `error`
// must not be null, as rethrowing a null pointer is undefined.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const foundation::Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Claims worth showing; the token itself is a secret and never printed.
nlohmann::json visibleClaims(const std::string& accessToken) {
    // A token that can't be decoded gives an empty object rather than an error, so the demo prints
    // "{}" for it and goes on.
    const auto claims = vccore::JWTDecoder::decodeJWT(accessToken);
    nlohmann::json shown = nlohmann::json::object();
    if (!claims) {
        return shown;
    }
    // A fixed list of names decides what is printed: a claim outside it stays hidden, and a listed
    // claim the token lacks is skipped instead of shown as null.
    for (const char* name : {"sub", "session_id", "is_anonymous", "role", "aud", "exp", "user_metadata"}) {
        if (claims->contains(name)) {
            shown[name] = (*claims)[name];
        }
    }
    return shown;
}

// What the host received through its callbacks, printed at the end.
struct HostLog {
    // Guards both vectors. The callbacks lock it to append, and the end of run() locks it to read.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> errors;
};

// The steps build on each other: setup comes before app open, app open creates the user whose
// claims and device are read, and the provider sign-in comes last because it replaces the
// anonymous state checked earlier. Failures leave by exception, so the return value is 0 whenever
// it returns.
int run(const std::string& backendURL) {
    auto& cloud = vc::VeloraCloud::shared();
    // The callbacks capture this shared_ptr by value, so the log stays alive for as long as a
    // callback does, even after run() has returned.
    auto hostLog = std::make_shared<HostLog>();
    auto observer = std::make_shared<vccore::ProactiveSessionObserver>();

    step("Setup: the framework gets its backend client and the host's callbacks");
    cloud.setup(
        backendURL, std::nullopt, std::nullopt,
        [hostLog](const std::string& name, const vccommon::EventParameters&) {
            std::lock_guard lock(hostLog->mutex);
            hostLog->events.push_back(name);
        },
        [hostLog](const std::exception_ptr& error) {
            std::lock_guard lock(hostLog->mutex);
            hostLog->errors.push_back(describe(error));
        },
        false, [] { return std::optional<std::string>(); }, false, observer);
    std::cout << "set up:        " << std::boolalpha << cloud.isSetup() << "\n";
    expect(cloud.isSetup(), "setup did not install a backend client");

    step("App open: this installation gets a session (an anonymous user), the device upsert starts");
    cloud.didOpenApp();
    const auto userId = cloud.getUserId();
    std::cout << "user id:       " << text(userId) << "\n";
    expect(userId.has_value(), "no user after opening the app");

    step("The anonymous user's claims (read locally from the access token, which is not shown)");
    const std::string token = cloud.getAccessToken();
    std::cout << "anonymous:     " << text(cloud.getIsAnonymousFromJWT()) << "\n"
              << "session id:    " << text(cloud.getSessionIdFromJWTToken()) << "\n"
              << "organisation:  " << text(cloud.getOrganizationIdFromJWTToken()) << "\n"
              << "claims:        " << visibleClaims(token).dump() << "\n";
    // Comparing the optional with true also fails when it is empty, so a token without the claim
    // is not taken for an anonymous one.
    expect(cloud.getIsAnonymousFromJWT() == true, "the first user is not anonymous");

    step("The device record the backend stored (read back over the backend's REST interface)");
    // Joins the upsert that app open started, so the record is there to read.
    if (auto upserter = InjectedValues::deviceUpserting().get()) {
        upserter->upsert();
    }
    // Reads from the backend, not from the local database, so the check covers what was really
    // stored there.
    const auto devices = vc::VelDatabase::shared().read<VelUserCore::Device>(velmodels::ReadMode::remote);
    for (const auto& device : devices) {
        std::cout << nlohmann::json(device).dump(2) << "\n";
    }
    // Exactly one record is expected although the upsert was asked for both by app open and by the
    // call above. Zero would mean nothing was stored, and two that a second record was made or an
    // older one was already visible.
    expect(devices.size() == 1, "the backend holds " + std::to_string(devices.size()) + " device records, not 1");

    step("The local database: the tables the record schemas made");
    const auto database = cloud.userDatabaseAccessing()->userDatabase();
    // Asks SQLite's own catalogue for the tables. The query selects one column, so the row mapper
    // reads index 0.
    const auto tables = database->getAll("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
                                         [](const powersync::SqlCursor& row) { return row.getString(0); });
    std::cout << tables.size() << " tables:";
    for (std::size_t i = 0; i < tables.size(); ++i) {
        // Breaks the line before every fourth name: indexes 0, 4, 8 and so on start a new line,
        // the others follow after two spaces.
        std::cout << (i % 4 == 0 ? "\n  " : "  ") << tables[i];
    }
    std::cout << "\n";
    expect(!tables.empty(), "the local database has no tables");

    step("Sign-in with Apple (the local backend simulates the provider's pages)");
    cloud.signInExplicitly(vc::Provider::apple);
    const auto signedInUser = cloud.getUserId();
    std::cout << "user id:       " << text(signedInUser) << "\n"
              << "anonymous:     " << text(cloud.getIsAnonymousFromJWT()) << "\n"
              << "provider:      " << text(cloud.nativeGetCurrentProvider()) << "\n";
    // As with the check for true above, an empty optional fails here as well: the claim must be
    // present and false.
    expect(cloud.getIsAnonymousFromJWT() == false, "the signed-in user is still anonymous");
    expect(cloud.nativeGetCurrentProvider() == "apple", "the signed-in user's provider is not apple");

    // Stopped before the log is printed, now that no later step needs the session observed.
    observer->stop();

    step("What the host's callbacks received");
    // Held until run() returns, so a late callback waits instead of changing the vectors while
    // they are being iterated.
    std::lock_guard lock(hostLog->mutex);
    if (hostLog->events.empty() && hostLog->errors.empty()) {
        std::cout << "nothing: no step reported an event or an error\n";
    }
    for (const auto& name : hostLog->events) {
        std::cout << "event:         " << name << "\n";
    }
    for (const auto& error : hostLog->errors) {
        std::cout << "error:         " << error << "\n";
    }
    return 0;
}

}  // namespace

// Exit status: 2 for a wrong argument count, 1 when a step fails or an exception derived from
// std::exception or foundation::Error arrives, 0 when run() gets through. The closing success line
// is reached only in the last case.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velora-demo BACKEND_URL   (the key comes from VELORA_SUPABASE_KEY)\n";
        return 2;
    }
    try {
        run(argv[1]);
    } catch (const StepFailed& failure) {
        std::cerr << "demo failed: " << failure.what() << "\n";
        return 1;
    } catch (const foundation::Error& error) {
        std::cerr << "demo failed: " << error.description() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "demo failed: " << error.what() << "\n";
        return 1;
    }
    std::cout << "\ndemo: all steps succeeded\n";
    return 0;
}
