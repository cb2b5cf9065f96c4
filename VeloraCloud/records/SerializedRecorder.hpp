#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "Runtime/CancellationError.hpp"
#include "Runtime/Clock.hpp"
#include "Runtime/Sleep.hpp"
#include "VelInjected/Slot.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"
#include "VeloraCloudCommon/ErrorText.hpp"

namespace vc {

// Keeps one value of type T under a fixed key of a persistent store: reads
// with optional retries, writes with an immediate read-back, and remembers
// the last value it wrote (and read back) in this process, so that a later
// read that finds nothing can be logged as unexpected. No operation throws:
// store failures are absorbed into none and logged. Callable from any thread.
template <typename T>
class SerializedRecorder {
public:
    // Names of the recorder's events; only `expectedSuccessfulGet` is used
    // here, as the message of an unexpected failed read.
    struct EventNames {
        std::string setError;
        std::string setSyncGetError;
        std::string expectedSuccessfulGet;
        std::string getSuccess;
    };

    struct Retry {
        static constexpr runtime::Clock::Duration defaultInterval = std::chrono::milliseconds(200);

        runtime::Clock::Duration interval = defaultInterval;
        // What the waits between attempts are measured on.
        std::shared_ptr<runtime::Clock> clock = runtime::Clock::system();
    };

    SerializedRecorder(std::string key, EventNames eventNames, std::shared_ptr<ValueStoring<T>> localStorage,
                       Retry retry = {})
        : key_(std::move(key)),
          eventNames_(std::move(eventNames)),
          localStorage_(std::move(localStorage)),
          retry_(std::move(retry)) {}
    virtual ~SerializedRecorder() = default;

    SerializedRecorder(const SerializedRecorder&) = delete;
    SerializedRecorder& operator=(const SerializedRecorder&) = delete;

    // The stored value; none when nothing is stored or it cannot be read,
    // after up to `retryCount` more attempts, `Retry::interval` apart. A stop
    // request cuts the waits short; the remaining attempts still run.
    virtual std::optional<T> getValue(int retryCount, std::stop_token stop = {}) {
        return readWithRetries(retryCount, stop);
    }

    // Stores `value`, or removes the key for none, then reads the key back
    // to confirm; what could not be confirmed is logged.
    virtual void setValue(const std::optional<T>& value) {
        try {
            if (!value) {
                localStorage_->removeObject(key_);
                if (localStorage_->object(key_)) {
                    log("setValue(_:)", "VALUE NOT IMMEDIATELY CLEARED", vccommon::VelLogger::Level::info());
                } else {
                    rememberWritten(std::nullopt);
                }
                return;
            }
            localStorage_->set(*value, key_);
            if (localStorage_->object(key_)) {
                rememberWritten(value);
            } else {
                log("setValue(_:)", "COULDN'T IMMEDIATELY READ VALUE", vccommon::VelLogger::Level::info());
            }
        } catch (...) {
            const auto error = std::current_exception();
            log("setValue(_:)", vccommon::String::error(error), vccommon::VelLogger::Level::error(error));
        }
    }

    // Logs a read that found nothing (`error` empty) or failed, but only once
    // this process has stored a value, when a failed read is unexpected.
    virtual void logFailedAccess(const std::exception_ptr& error) {
        {
            std::lock_guard lock(mutex_);
            if (!inMemoryValue_) {
                return;
            }
        }
        log("logFailedAccess(error:)", eventNames_.expectedSuccessfulGet,
            error ? vccommon::VelLogger::Level::error(error) : vccommon::VelLogger::Level::info());
    }

    const std::string& key() const { return key_; }
    const EventNames& eventNames() const { return eventNames_; }

protected:
    // The plain read with retries. Subclasses that serialise their reads call
    // this, so retries never queue behind themselves.
    std::optional<T> readWithRetries(int retryCount, const std::stop_token& stop) {
        std::exception_ptr failure;
        try {
            if (auto value = localStorage_->object(key_)) {
                return value;
            }
            if (retryCount <= 0) {
                logFailedAccess(nullptr);
                return std::nullopt;
            }
            runtime::sleepFor(retry_.interval, stop, retry_.clock);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            return readWithRetries(retryCount - 1, stop);
        }
        if (retryCount <= 0) {
            return std::nullopt;
        }
        try {
            runtime::sleepFor(retry_.interval, stop, retry_.clock);
        } catch (const runtime::CancellationError&) {
            // A stopped wait only shortens the pause; the attempt still runs.
        }
        auto value = readWithRetries(retryCount - 1, stop);
        if (!value) {
            logFailedAccess(failure);
        }
        return value;
    }

    void log(std::string_view methodName, const std::optional<std::string>& message,
             const vccommon::VelLogger::Level& level) const {
        if (auto logger = logger_.get()) {
            logger->logWithClassPrefix("VeloraCloud/SerializedRecorder", methodName, message, level);
        }
    }

private:
    void rememberWritten(const std::optional<T>& value) {
        std::lock_guard lock(mutex_);
        inMemoryValue_ = value;
    }

    velinjected::Injected<std::shared_ptr<vccommon::VeloraLogger>> logger_{InjectedValues::logger};
    mutable std::mutex mutex_;
    std::optional<T> inMemoryValue_;
    std::string key_;
    EventNames eventNames_;
    std::shared_ptr<ValueStoring<T>> localStorage_;
    Retry retry_;
};

}  // namespace vc
