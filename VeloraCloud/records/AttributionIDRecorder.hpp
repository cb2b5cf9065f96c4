#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "Foundation/UUID.hpp"
#include "Runtime/SerialQueue.hpp"
#include "VeloraCloud/records/AttributionIDRecording.hpp"
#include "VeloraCloud/records/SerializedRecorder.hpp"
#include "VeloraCloud/records/ValueStoring.hpp"

namespace vc {

// Keeps the attribution identifier: a random UUID, created on the first read
// that finds none and kept in the encrypted store under "attributionID".
// Reads run one at a time, in the order they were asked for, on a serial
// queue of their own, so two first reads in parallel cannot create two
// identifiers. Writes and debug_getExisting() are not serialised with them.
class AttributionIDRecorder : public SerializedRecorder<foundation::UUID>, public AttributionIDRecording {
public:
    static constexpr char storeKey[] = "attributionID";
    static constexpr char suiteName[] = "attributionID";
    static constexpr char serialQueueLabel[] = "com.example.AttributionIDRecorder.serial";

    struct Options {
        // Empty: the process's encrypted store of the attribution identifier.
        std::shared_ptr<ValueStoring<foundation::UUID>> localStorage;
        Retry retry = {};
    };

    // The process's one recorder, built on first use and never destroyed.
    static AttributionIDRecorder& shared();

    AttributionIDRecorder();
    explicit AttributionIDRecorder(Options options);

    // Blocks until this read has had its turn on the serial queue: the stored
    // identifier (after up to `retryCount` more attempts), else a new one,
    // returned whether or not storing it worked (a failed store is logged and
    // the next read creates another). None only when no random identifier
    // could be made. The read ignores `stop`: once queued it runs to the end,
    // so an identifier it creates is stored.
    std::optional<foundation::UUID> getValue(int retryCount, std::stop_token stop = {}) override;
    void setValue(const std::optional<foundation::UUID>& value) override;

    // The stored identifier, read once on the calling thread; never creates one.
    virtual std::optional<foundation::UUID> debug_getExisting();

private:
    std::optional<foundation::UUID> readOrCreate(int retryCount);

    runtime::SerialQueue serialQueue_;
};

}  // namespace vc
