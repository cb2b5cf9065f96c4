/*
 * Builds a record for each logged line, copies it to stderr when its level reaches the threshold,
 * appends it to the in-memory store and then calls the observers on the same thread. One
 * process-wide state object holds the store, threshold and observer list. Stderr and the observer
 * list have separate mutexes, so a slow write does not hold up adding or removing observers.
 */
#include "VeloraCloudCommon/VelLogger.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Foundation/Error.hpp"

namespace vccommon {

namespace {

// Stands for no threshold; it must differ from every LogLevel::Kind value, since stderrThreshold()
// turns it back into none.
constexpr int silent = -1;

struct LoggerState {
    LogStore store;
    std::atomic<int> stderrThreshold{static_cast<int>(LogLevel::Kind::warning)};
    std::mutex observersMutex;
    std::vector<std::pair<VelLogger::ObserverId, std::shared_ptr<const VelLogger::Observer>>> observers;
    VelLogger::ObserverId nextObserverId = 1;
    std::mutex stderrMutex;
};

// Never destroyed: lines logged from other static destructors at exit still land.
LoggerState& state() {
    static LoggerState* instance = new LoggerState();
    return *instance;
}

}  // namespace

std::string_view LogLevel::name(Kind kind) {
    switch (kind) {
        case Kind::debug: return "debug";
        case Kind::info: return "info";
        case Kind::notice: return "notice";
        case Kind::warning: return "warning";
        case Kind::error: return "error";
    }
    return "unknown";
}

// An error line with all parts reads "[error] Sync | Store load(): failed (error: timeout)"; an
// empty context drops the bar, and an absent message or error drops its own part.
std::string LogRecord::text() const {
    std::string line = "[";
    line += LogLevel::name(level);
    line += "] ";
    if (!context.empty()) {
        line += context;
        line += " | ";
    }
    line += tag;
    line += ' ';
    line += methodName;
    if (message) {
        line += ": ";
        line += *message;
    }
    if (errorDescription) {
        line += " (error: ";
        line += *errorDescription;
        line += ')';
    }
    return line;
}

void VelLogger::logWithClassPrefix(std::string_view tag, std::string_view methodName,
                                   const std::optional<std::string>& message, const Level& level) {
    logInContext({}, tag, methodName, message, level);
}

void VelLogger::logInContext(std::string_view context, std::string_view tag, std::string_view methodName,
                             const std::optional<std::string>& message, const Level& level) {
    LogRecord record;
    record.time = std::chrono::system_clock::now();
    record.level = level.kind();
    record.context = context;
    record.tag = tag;
    record.methodName = methodName;
    record.message = message;
    if (level.kind() == Level::Kind::error && level.error()) {
        record.errorDescription = foundation::describe(level.error());
    }
    LoggerState& logger = state();
    const int threshold = logger.stderrThreshold.load(std::memory_order_relaxed);
    // silent needs its own test: compared as a number, -1 would let through every level that is
    // not negative.
    if (threshold != silent && static_cast<int>(record.level) >= threshold) {
        // The newline is joined on first so that one write under the lock emits the whole line,
        // and lines from different threads do not mix.
        const std::string line = record.text() + "\n";
        std::lock_guard lock(logger.stderrMutex);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // The list is copied under the lock and called after its release, so an observer may itself
    // log or add and remove observers without deadlock. The shared pointers keep an observer alive
    // if it is removed meanwhile.
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(logger.observersMutex);
        observers.reserve(logger.observers.size());
        for (const auto& entry : logger.observers) {
            observers.push_back(entry.second);
        }
    }
    if (observers.empty()) {
        // With no observers nothing reads the record again, so it can be moved; below it is copied
        // because the observers still need it.
        logger.store.append(std::move(record));
        return;
    }
    logger.store.append(record);
    for (const auto& observer : observers) {
        (*observer)(record);
    }
}

LogStore& VelLogger::store() { return state().store; }

void VelLogger::setStderrThreshold(std::optional<Level::Kind> threshold) {
    // Relaxed order is enough because no other data is published through the threshold.
    state().stderrThreshold.store(threshold ? static_cast<int>(*threshold) : silent, std::memory_order_relaxed);
}

std::optional<LogLevel::Kind> VelLogger::stderrThreshold() {
    const int threshold = state().stderrThreshold.load(std::memory_order_relaxed);
    if (threshold == silent) {
        return std::nullopt;
    }
    return static_cast<Level::Kind>(threshold);
}

VelLogger::ObserverId VelLogger::addObserver(Observer observer) {
    LoggerState& logger = state();
    std::lock_guard lock(logger.observersMutex);
    // Ids count up and are not handed out again, so a stale id cannot remove a later observer.
    const ObserverId id = logger.nextObserverId++;
    logger.observers.emplace_back(id, std::make_shared<const Observer>(std::move(observer)));
    return id;
}

void VelLogger::removeObserver(ObserverId id) {
    LoggerState& logger = state();
    std::lock_guard lock(logger.observersMutex);
    // An unknown or already removed id matches nothing and changes nothing.
    std::erase_if(logger.observers, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace vccommon
