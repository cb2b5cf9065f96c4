/*
 * Reads and writes the session through a store opened afresh for each attempt, and turns store
 * exceptions into log lines. The constructor fills in an empty factory or pause, so that
 * getValue() and setValue() can call both without a check; calling an empty std::function would
 * throw.
 */
#include "VeloraCloudCore/SessionRecorder.hpp"

#include <exception>
#include <string>
#include <utility>

#include "VeloraCloudCommon/ErrorText.hpp"
#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vccore {

namespace {

constexpr char kTag[] = "SessionRecorder";

}  // namespace

SessionRecorder& SessionRecorder::shared() {
    // Built once, on first use, and never deleted, so code that runs during process exit can still
    // use it.
    static SessionRecorder* instance = new SessionRecorder();
    return *instance;
}

SessionRecorder::SessionRecorder() : SessionRecorder(Options{}) {}

SessionRecorder::SessionRecorder(Options options) : options_(std::move(options)) {
    if (!options_.makeStore) {
        options_.makeStore = &SessionRecorder::defaultStore;
    }
    if (!options_.pause) {
        options_.pause = defaultRetryPause();
    }
}

vellocalstorage::VelLocalStorage SessionRecorder::defaultStore() {
    return vellocalstorage::VelLocalStorage(Constants::velLocalStorageKey(), Constants::velLocalStorageIV(),
                                            {Constants::appGroup()}, {});
}

// A retryCount of 3 allows four reads, with default pauses of 50, 100 and 150 ms between them; 0
// allows one read and no pause. A read that finds no session is a success and is not repeated.
std::optional<VCSession> SessionRecorder::getValue(int retryCount) const {
    for (int attempt = 0;; ++attempt) {
        try {
            return options_.makeStore().object<VCSession>(storeKey);
        } catch (const std::exception&) {
            // Store errors name the suite and key only, so the line carries no token.
            vccommon::VelLogger::logWithClassPrefix(
                kTag, "getValue(retryCount:)",
                "Failed to read the session (attempt " + std::to_string(attempt + 1) + ")",
                vccommon::LogLevel::error(std::current_exception()));
            // Tested before the pause, so the last failure returns without a further wait.
            if (attempt >= retryCount) {
                return std::nullopt;
            }
        }
        options_.pause(attempt + 1);
    }
}

void SessionRecorder::setValue(const std::optional<VCSession>& session) const {
    try {
        // Tried once only, unlike reads.
        options_.makeStore().set(session, storeKey);
    } catch (const std::exception&) {
        vccommon::VelLogger::logWithClassPrefix(kTag, "setValue(_:)",
                                                session ? "Failed to store the session" : "Failed to clear the session",
                                                vccommon::LogLevel::error(std::current_exception()));
    }
}

}  // namespace vccore
