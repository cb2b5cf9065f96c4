// The smallest host: sets the cloud layer up against the backend named on the
// command line, opens the app (an anonymous sign-in) and the local database.
// Exits non-zero when a step fails.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Error.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"
#include "VeloraCloudCore/ProactiveSessionObserver.hpp"

// Returns 2 for wrong usage, 1 when a step fails and 0 on success, so a script can tell a bad call
// from a failed start.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velora-consumer BACKEND_URL\n";
        return 2;
    }
    try {
        auto& cloud = vc::VeloraCloud::shared();
        // Both tracking callbacks do nothing, so events and errors sent to them are dropped here.
        // Only thrown errors and the explicit checks below decide the result.
        cloud.setup(
            std::string(argv[1]), std::nullopt, std::nullopt,
            [](const std::string&, const vccommon::EventParameters&) {}, [](const std::exception_ptr&) {}, false,
            [] { return std::optional<std::string>(); }, false, std::make_shared<vccore::ProactiveSessionObserver>());
        cloud.didOpenApp();
        // Opening the app may return without a user, so the sign-in is confirmed separately.
        if (!cloud.getUserId()) {
            std::cerr << "velora-consumer: no user after opening the app\n";
            return 1;
        }
        const auto database = cloud.userDatabaseAccessing()->userDatabase();
        // `sqlite_master` is SQLite's own catalogue, so this counts the tables really present in
        // the file.
        const auto tables =
            database->getAll("SELECT name FROM sqlite_master WHERE type = 'table'", {},
                             [](const powersync::SqlCursor& row) { return row.getString(0); });
        if (tables.empty()) {
            std::cerr << "velora-consumer: the local database has no tables\n";
            return 1;
        }
        std::cout << "velora-consumer: signed in, " << tables.size() << " local tables\n";
        return 0;
    } catch (const foundation::Error& error) {
        // Handlers are tried in order, so these errors print their own description even if they
        // are also standard exceptions.
        std::cerr << "velora-consumer: " << error.description() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "velora-consumer: " << error.what() << "\n";
    }
    return 1;
}
