/*
 * Serves one stored UUID, making it when a read finds none. getValue() sends readOrCreate()
 * through serialQueue_, which turns the look-up, the creation and the store into one step as far
 * as other reads are concerned. The base class supplies the retries, the store access and the
 * logging; this class adds the queue and the creation.
 */
#include "VeloraCloud/records/AttributionIDRecorder.hpp"

#include <utility>

#include "VeloraCloud/records/EncryptedValueStore.hpp"
#include "VeloraCloud/records/LocalStores.hpp"

namespace vc {

namespace {

SerializedRecorder<foundation::UUID>::EventNames recorderEventNames() {
    return {
        .setError = "attributionIDRecorderSet",
        .setSyncGetError = "attributionIDRecorderSetSyncGet",
        .expectedSuccessfulGet = "attributionIDRecorderExpectedSuccessfulGet",
        .getSuccess = "attributionIDRecorderGetSuccess",
    };
}

std::shared_ptr<ValueStoring<foundation::UUID>> orProcessStore(std::shared_ptr<ValueStoring<foundation::UUID>> store) {
    if (store) {
        return store;
    }
    // Every recorder made without a store gets its own object here, but all of them are built on
    // the same attributionIDStorage.
    return std::make_shared<EncryptedValueStore<foundation::UUID>>(attributionIDStorage);
}

}  // namespace

AttributionIDRecorder& AttributionIDRecorder::shared() {
    static AttributionIDRecorder* recorder = new AttributionIDRecorder();
    return *recorder;
}

AttributionIDRecorder::AttributionIDRecorder() : AttributionIDRecorder(Options{}) {}

AttributionIDRecorder::AttributionIDRecorder(Options options)
    : SerializedRecorder(storeKey, recorderEventNames(), orProcessStore(std::move(options.localStorage)),
                         std::move(options.retry)),
      serialQueue_(serialQueueLabel) {}

std::optional<foundation::UUID> AttributionIDRecorder::getValue(int retryCount, std::stop_token) {
    // sync() runs inline when already on the queue (a read asked for from
    // inside a read, through a logger callback), which would otherwise deadlock.
    return serialQueue_.sync([this, retryCount] { return readOrCreate(retryCount); });
}

void AttributionIDRecorder::setValue(const std::optional<foundation::UUID>& value) {
    SerializedRecorder::setValue(value);
}

// Skips serialQueue_, so it can run while a getValue() is still creating the identifier and then
// find none.
std::optional<foundation::UUID> AttributionIDRecorder::debug_getExisting() { return readWithRetries(0, {}); }

std::optional<foundation::UUID> AttributionIDRecorder::readOrCreate(int retryCount) {
    if (auto existing = readWithRetries(retryCount, {})) {
        return existing;
    }
    // Guards the creation only: a throw from here is logged and becomes none instead of leaving
    // getValue() through the queue.
    try {
        const auto created = foundation::UUID::random();
        setValue(created);
        return created;
    } catch (...) {
        const auto error = std::current_exception();
        log("getValue(retryCount:)", vccommon::String::error(error), vccommon::VelLogger::Level::error(error));
        return std::nullopt;
    }
}

}  // namespace vc
