/*
 * Reads the device identifier from a defaults suite and creates one on request. getValue() runs
 * the rounds and pauses; each round is one attempt(), which opens the suite, reads and, if need
 * be, writes a new identifier. Only an unusable suite leads to another round, since an absent
 * identifier is an answer in itself. The debug methods open the suite themselves, once, and take
 * no lock.
 */
#include "VeloraCloudCore/DeviceIDRecorder.hpp"

#include <exception>
#include <utility>

#include "VeloraCloudCommon/VelLogger.hpp"
#include "VeloraCloudCore/Constants.hpp"

namespace vccore {

namespace {

constexpr char kTag[] = "DeviceIDRecorder";

// Text that does not parse as a UUID gives none, just like no text, so a creating read overwrites
// it.
std::optional<foundation::UUID> storedIdentifier(const foundation::UserDefaults& suite) {
    auto text = suite.stringValue(DeviceIDRecorder::storeKey);
    return text ? foundation::UUID::parse(*text) : std::nullopt;
}

}  // namespace

DeviceIDRecorder& DeviceIDRecorder::shared() {
    static DeviceIDRecorder* instance = new DeviceIDRecorder();
    return *instance;
}

DeviceIDRecorder::DeviceIDRecorder() : DeviceIDRecorder(Options{}) {}

DeviceIDRecorder::DeviceIDRecorder(Options options) : options_(std::move(options)) {
    if (!options_.openSuite) {
        // The app group is looked up inside the lambda, at each opening, so a changed setting
        // applies from the next use.
        options_.openSuite = [] { return foundation::UserDefaults::suite(Constants::appGroup()); };
    }
    if (!options_.pause) {
        options_.pause = defaultRetryPause();
    }
}

std::optional<foundation::UUID> DeviceIDRecorder::getValue(int retryCount, bool createIfMissing) {
    for (int retry = 0;; ++retry) {
        std::optional<foundation::UUID> identifier;
        const auto outcome = attempt(createIfMissing, identifier);
        if (outcome != Outcome::unusable) {
            return identifier;
        }
        // `retryCount` excludes the first attempt: with 2, up to three attempts run, with pause(1)
        // and pause(2) between them. With 0 there is one attempt and no pause.
        if (retry >= retryCount) {
            vccommon::VelLogger::logWithClassPrefix(kTag, "getValue(retryCount:createIfMissing:)",
                                                    "The device identifier store cannot be used",
                                                    vccommon::LogLevel::warning());
            return std::nullopt;
        }
        options_.pause(retry + 1);
    }
}

DeviceIDRecorder::Outcome DeviceIDRecorder::attempt(bool createIfMissing, std::optional<foundation::UUID>& identifier) {
    try {
        auto suite = options_.openSuite();
        if (!suite) {
            return Outcome::unusable;
        }
        identifier = storedIdentifier(*suite);
        // An identifier already stored is returned here without taking the lock.
        if (identifier || !createIfMissing) {
            return identifier ? Outcome::found : Outcome::missing;
        }
        // Read again under the lock: another thread may have created it meanwhile.
        std::lock_guard lock(createMutex_);
        identifier = storedIdentifier(*suite);
        if (!identifier) {
            const auto created = foundation::UUID::random();
            suite->set(created.uuidString(), storeKey);
            identifier = storedIdentifier(*suite);
            // Read back before it is handed out: if the write did not stick, callers would
            // otherwise get a different identifier each time. A missing or different value counts
            // as unusable, so getValue() may try again.
            if (identifier != created) {
                identifier.reset();
                return Outcome::unusable;
            }
        }
        return Outcome::found;
    } catch (const std::exception&) {
        // The exception may come after identifier was filled in, and an unusable outcome must not
        // carry a value.
        identifier.reset();
        return Outcome::unusable;
    }
}

std::optional<foundation::UUID> DeviceIDRecorder::debug_getExisting() const {
    try {
        auto suite = options_.openSuite();
        return suite ? storedIdentifier(*suite) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DeviceIDRecorder::debug_clear() const {
    try {
        if (auto suite = options_.openSuite()) {
            suite->removeObject(storeKey);
        }
    } catch (const std::exception&) {
        // A suite that cannot be opened holds no identifier to forget.
    }
}

}  // namespace vccore
