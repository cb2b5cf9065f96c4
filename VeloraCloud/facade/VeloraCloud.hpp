#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "VeloraCloud/facade/InternalError.hpp"
#include "VeloraCloud/facade/Provider.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"

namespace vc {

// The host's entry point to the cloud layer: one process-wide instance.
class VeloraCloud {
public:
    using Provider = vc::Provider;
    using InternalError = vc::InternalError;
    using RecordErrorCallback = std::function<void(const std::exception_ptr& error)>;

    // Built on first touch, once per process, and never destroyed. Touching it
    // again from inside its own construction is a logic error (std::logic_error).
    static VeloraCloud& shared();

    VeloraCloud(const VeloraCloud&) = delete;
    VeloraCloud& operator=(const VeloraCloud&) = delete;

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

    // Stands in for the host's error callback (an empty function removes it).
    void setRecordErrorForTesting(RecordErrorCallback callback);
    // Runs `step` inside the construction of the shared instance, to exercise
    // what may happen while it is being built. Set it before the first touch.
    static void setConstructionStepForTesting(std::function<void()> step);

private:
    VeloraCloud();

    // The instance if built; builds it when nobody is building it yet; none
    // (without waiting) while it is being built.
    static VeloraCloud* sharedUnlessBeingBuilt();
    friend void reportModuleLoggerError(const std::exception_ptr& error);

    mutable std::mutex callbacksMutex_;
    RecordErrorCallback recordError_;
};

}  // namespace vc
