/*
 * Uploads queued analytics events in chunks and deletes each chunk once the uploader has returned.
 * A timer tick starts a cycle that takes the shared database and calls Core::uploadData, which
 * checks for a running cycle, a rate-limit pause, consent and an uploader, in that order, before
 * it reads the tables. Cycles share their state through Core: the running flag and the pause
 * deadline under stateLock_, and a stop source that ends the wait between chunks. A started cycle
 * holds its own reference to Core and may outlive the connector.
 */
#include "VeloraCloud/records/AnalyticsUploadingPowerSyncConnector.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Error.hpp"
#include "Runtime/Sleep.hpp"
#include "Runtime/Task.hpp"
#include "VeloraAnalyticsAPI/AnalyticsRecords.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"
#include "VeloraCloud/records/AnalyticsSlots.hpp"
#include "VeloraCloud/records/AnalyticsUploadingError.hpp"
#include "VeloraCloudCommon/EventSlots.hpp"
#include "VelModels/Strings.hpp"

namespace vc {

namespace {

constexpr const char* kFileTag = "VeloraCloud/AnalyticsUploadingPowerSyncConnector";
constexpr const char* kUploadMethod = "uploadData(database:)";
constexpr const char* kPauseMethod = "startRateLimitPause()";

// Well below SQLite's host-parameter limit (999 in older builds), so that a
// chunk with many parameters is deleted in several statements rather than
// failing after its upload and being uploaded again every cycle.
constexpr std::size_t kMaxIdsPerDelete = 500;

// Without a logger in the slot the message is dropped, so callers need no check of their own.
void log(const char* method, std::string message, const vccommon::LogLevel& level = vccommon::LogLevel::info()) {
    if (auto logger = InjectedValues::logger().get()) {
        logger->logWithClassPrefix(kFileTag, method, std::move(message), level);
    }
}

// A column that cannot be read as the wanted kind counts as empty.
std::optional<std::string> textAt(const powersync::SqlCursor& cursor, int index) {
    try {
        return cursor.getStringOptional(index);
    } catch (const powersync::SqliteError&) {
        return std::nullopt;
    }
}

std::optional<bool> boolAt(const powersync::SqlCursor& cursor, int index) {
    try {
        return cursor.getBooleanOptional(index);
    } catch (const powersync::SqliteError&) {
        return std::nullopt;
    }
}

const std::string& eventsTable() { return Analytics::Event::tableName(); }
const std::string& parametersTable() { return Analytics::Parameter::tableName(); }

// eventFrom reads these columns by position, so a column added or moved here shifts the indexes
// there.
const std::string& selectEventsSql() {
    static const std::string& sql = *new std::string(
        "SELECT id, name, user_id, organization_id, session_id, platform_app_bundle_id, platform, app_version, "
        "platform_version, device_model, ip_address, country, region, city, timezone, local_time, utc_time, "
        "is_first_time_user, device_language, screen_resolution, user_agent, network_type, referrer, source, "
        "created_at FROM " +
        eventsTable() + " ORDER BY local_time ASC");
    return sql;
}

// The column order is the one parameterFrom expects. The rows need no order, since uploadData
// groups them by event.
const std::string& selectParametersSql() {
    static const std::string& sql = *new std::string("SELECT id, event_id, key, value, type FROM " + parametersTable());
    return sql;
}

Analytics::Event eventFrom(const powersync::SqlCursor& cursor) {
    Analytics::Event event;
    // A null or unreadable id becomes an empty string, so one bad column does not fail the whole
    // read.
    event.id = textAt(cursor, 0).value_or("");
    event.name = textAt(cursor, 1);
    event.userId = textAt(cursor, 2);
    event.organizationId = textAt(cursor, 3);
    event.sessionId = textAt(cursor, 4);
    event.platformAppBundleId = textAt(cursor, 5);
    event.platform = textAt(cursor, 6);
    event.appVersion = textAt(cursor, 7);
    event.platformVersion = textAt(cursor, 8);
    event.deviceModel = textAt(cursor, 9);
    event.ipAddress = textAt(cursor, 10);
    event.country = textAt(cursor, 11);
    event.region = textAt(cursor, 12);
    event.city = textAt(cursor, 13);
    event.timezone = textAt(cursor, 14);
    event.localTime = textAt(cursor, 15);
    event.utcTime = textAt(cursor, 16);
    event.isFirstTimeUser = boolAt(cursor, 17);
    event.deviceLanguage = textAt(cursor, 18);
    event.screenResolution = textAt(cursor, 19);
    event.userAgent = textAt(cursor, 20);
    event.networkType = textAt(cursor, 21);
    event.referrer = textAt(cursor, 22);
    event.source = textAt(cursor, 23);
    return event;
}

Analytics::Parameter parameterFrom(const powersync::SqlCursor& cursor) {
    Analytics::Parameter parameter;
    parameter.id = textAt(cursor, 0).value_or("");
    parameter.eventId = textAt(cursor, 1);
    parameter.key = textAt(cursor, 2);
    parameter.value = textAt(cursor, 3);
    parameter.type = textAt(cursor, 4);
    return parameter;
}

// Deletes in runs of at most kMaxIdsPerDelete: 1200 ids give three statements with 500, 500 and
// 200 placeholders. An empty list runs no statement at all. The caller provides the transaction
// that holds the statements together.
void deleteIds(powersync::ConnectionContext& context, const std::string& table, const std::vector<std::string>& ids) {
    for (std::size_t start = 0; start < ids.size(); start += kMaxIdsPerDelete) {
        const std::size_t count = std::min(kMaxIdsPerDelete, ids.size() - start);
        std::string sql = "DELETE FROM " + table + " WHERE id IN (";
        powersync::Parameters parameters;
        parameters.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            sql += i == 0 ? "?" : ", ?";
            parameters.emplace_back(ids[start + i]);
        }
        sql += ")";
        context.execute(sql, parameters);
    }
}

}  // namespace

// The part of the connector that cycles work on. It is kept apart and shared by pointer, so that a
// cycle still running when the connector is destroyed has valid state to finish with.
class AnalyticsUploadingPowerSyncConnector::Core {
public:
    Core(ConsentReader getConsentEnabled, AnalyticsUploadOptions options)
        : getConsentEnabled_(std::move(getConsentEnabled)), options_(std::move(options)) {}

    void uploadData(powersync::Queries& database) {
        {
            // Test and set happen under one lock, so of two threads that arrive together just one
            // goes on.
            std::unique_lock lock(stateLock_);
            if (isUploading_) {
                // Let go before logging, so that the host's logger does not run under stateLock_.
                lock.unlock();
                log(kUploadMethod, "PowerSyncUploadDebug: Upload already in progress. Skipping this cycle.");
                return;
            }
            isUploading_ = true;
        }
        // Has to come after the early return above: built sooner, a skipped cycle would clear the
        // flag of the one still running.
        const UploadingScope scope(*this);

        bool paused = false;
        {
            std::lock_guard lock(stateLock_);
            // A deadline that has passed is left in place and no longer counts. With a pause of 60
            // s begun at 100 s, a cycle at 159 s is skipped and one at 160 s runs.
            paused = rateLimitedUntil_ && *rateLimitedUntil_ > options_.clock->steadyNow();
        }
        if (paused) {
            log(kUploadMethod, "PowerSyncUploadDebug Rate-limit pause active — skipping this cycle");
            return;
        }

        // Asked before the uploader is looked up, so a refusal empties the queue even when no
        // uploader is set.
        if (!readConsent()) {
            log(kUploadMethod, "PowerSyncUploadDebug analytics consent revoked — discarding batch without upload");
            database.writeTransaction([](powersync::ConnectionContext& context) {
                context.execute("DELETE FROM " + eventsTable());
                context.execute("DELETE FROM " + parametersTable());
            });
            return;
        }

        // This reference keeps the uploader alive for the whole cycle, even if the host replaces
        // the one in the slot meanwhile.
        const std::shared_ptr<AnalyticsUploading> uploader = InjectedValues::analyticsUploading().get();
        if (!uploader) {
            log(kUploadMethod, "PowerSyncUploadDebug analyticsUploading not injected — skipping upload");
            return;
        }

        // Both tables are read in full before the first upload; events queued after this wait for
        // a later cycle. Parameters whose event is not in this list are neither uploaded nor
        // deleted.
        const std::vector<Analytics::Event> events = database.getAll(selectEventsSql(), eventFrom);
        const std::vector<Analytics::Parameter> parameters = database.getAll(selectParametersSql(), parameterFrom);
        if (events.empty()) {
            return;
        }

        // Maps an event's id to its parameters, so that a chunk need not search the whole list for
        // each event. The pointers lead into `parameters`, which must not change while the map is
        // in use.
        std::unordered_map<std::string, std::vector<const Analytics::Parameter*>> parametersByEvent;
        for (const Analytics::Parameter& parameter : parameters) {
            parametersByEvent[parameter.eventId.value_or("")].push_back(&parameter);
        }

        // For 120 events the ranges are 0 to 50, 50 to 100 and 100 to 120, with a wait after the
        // first two.
        for (std::size_t start = 0; start < events.size(); start += chunkSize) {
            const std::size_t end = std::min(start + chunkSize, events.size());
            const std::vector<Analytics::Event> chunk(events.begin() + static_cast<std::ptrdiff_t>(start),
                                                      events.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<Analytics::Parameter> chunkParameters;
            // Going through the chunk in order gives the grouping by event that upload() is
            // documented to receive.
            for (const Analytics::Event& event : chunk) {
                if (auto found = parametersByEvent.find(event.id); found != parametersByEvent.end()) {
                    for (const Analytics::Parameter* parameter : found->second) {
                        chunkParameters.push_back(*parameter);
                    }
                }
            }

            try {
                uploader->upload(chunk, chunkParameters);
            } catch (const AnalyticsUploadingError&) {
                // Leaving before the delete keeps this chunk and those after it queued, while
                // earlier chunks are already gone. Other exceptions pass through without starting
                // a pause.
                startRateLimitPause();
                throw AnalyticsUploadingError::rateLimited();
            }

            // Deleted chunk by chunk, so that a failure further on does not send this one again.
            // If the delete itself throws, the chunk stays queued and goes out once more in a
            // later cycle.
            deleteUploaded(database, chunk, chunkParameters);
            log(kUploadMethod, "PowerSyncUploadDebug Uploaded " + std::to_string(chunk.size()) + " event(s)");

            if (end < events.size()) {
                // The chunk just uploaded is already deleted here, so being cancelled during the
                // wait loses nothing and repeats nothing.
                runtime::sleepFor(options_.pauseBetweenChunks, stop_.get_token(), options_.clock);
            }
        }
    }

    // Replaces an earlier deadline instead of adding to it: with a pause of 60 s, calls at 0 s and
    // 20 s end it at 80 s, not 120 s. A cycle that is already past its pause check carries on.
    void startRateLimitPause() {
        {
            std::lock_guard lock(stateLock_);
            rateLimitedUntil_ = options_.clock->steadyNow() + options_.rateLimitPause;
        }
        log(kPauseMethod, "PowerSyncUploadDebug HTTP 429 received — pausing uploads for 60 seconds");
    }

    // A stop request cannot be taken back, so this is for the end of the connector's life, not for
    // a temporary halt.
    void cancel() { stop_.request_stop(); }

private:
    // Clears isUploading however the cycle ends.
    class UploadingScope {
    public:
        explicit UploadingScope(Core& core) : core_(core) {}
        ~UploadingScope() {
            std::lock_guard lock(core_.stateLock_);
            core_.isUploading_ = false;
        }
        UploadingScope(const UploadingScope&) = delete;
        UploadingScope& operator=(const UploadingScope&) = delete;

    private:
        Core& core_;
    };

    // A consent that cannot be read stops uploads until it can; the host
    // hears of it once when that starts, not at every tick it lasts.
    bool readConsent() {
        try {
            const bool consent = getConsentEnabled_();
            // A read that succeeds rearms the report, so the next run of failures is told to the
            // host again.
            consentReadFailing_ = false;
            return consent;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const std::string message =
                "PowerSyncUploadDebug analytics consent unknown — keeping batch for a later cycle";
            // Later failures in the same run are logged at the default level and not passed to the
            // error tracker.
            if (consentReadFailing_) {
                log(kUploadMethod, message);
                throw;
            }
            consentReadFailing_ = true;
            log(kUploadMethod, message, vccommon::LogLevel::error(error));
            if (auto trackError = InjectedValues::trackError().get()) {
                trackError(velmodels::String::analyticsConsentRead,
                           nlohmann::json{{velmodels::String::error, foundation::describeLocalized(error)}});
            }
            // Rethrown rather than answered with false, because false would make uploadData delete
            // the queue.
            throw;
        }
    }

    // A chunk's events and parameters go together or not at all, so that a
    // failed delete never leaves parameters whose events are gone.
    static void deleteUploaded(powersync::Queries& database, const std::vector<Analytics::Event>& events,
                               const std::vector<Analytics::Parameter>& parameters) {
        // Deletes by id instead of clearing the tables, so rows added since the read survive.
        std::vector<std::string> eventIds;
        eventIds.reserve(events.size());
        for (const Analytics::Event& event : events) {
            eventIds.push_back(event.id);
        }
        std::vector<std::string> parameterIds;
        parameterIds.reserve(parameters.size());
        for (const Analytics::Parameter& parameter : parameters) {
            parameterIds.push_back(parameter.id);
        }
        database.writeTransaction([&](powersync::ConnectionContext& context) {
            deleteIds(context, eventsTable(), eventIds);
            deleteIds(context, parametersTable(), parameterIds);
        });
    }

    const ConsentReader getConsentEnabled_;
    const AnalyticsUploadOptions options_;
    std::stop_source stop_;

    // Guards isUploading_ and rateLimitedUntil_. It is held just for short reads and writes of
    // these, not while the consent reader, the database or the uploader is at work.
    std::mutex stateLock_;
    bool isUploading_ = false;
    // Empty until the first pause. It is a steady-clock time, so setting the system's wall clock
    // does not move it.
    std::optional<runtime::Clock::SteadyTime> rateLimitedUntil_;
    // Only the running cycle touches it, and cycles never overlap.
    bool consentReadFailing_ = false;
};

// Members are initialized in the order the class declares them, and the timer's callback is made
// from core_, so core_ must stay declared before flushTimer_. `options` is copied into Core, not
// moved, because the timer's arguments still read it.
AnalyticsUploadingPowerSyncConnector::AnalyticsUploadingPowerSyncConnector(ConsentReader getConsentEnabled,
                                                                           AnalyticsUploadOptions options)
    : core_(std::make_shared<Core>(std::move(getConsentEnabled), options)),
      flushTimer_(
          options.flushInterval,
          [weakCore = std::weak_ptr<Core>(core_), startCycle = options.startCycle] {
              std::shared_ptr<Core> core = weakCore.lock();
              if (!core) {
                  return;
              }
              startCycle([core] {
                  // Holding the pointer here keeps the database alive through the cycle, even if
                  // the host puts another one in the holder.
                  const std::shared_ptr<powersync::PowerSyncDatabase> database =
                      AnalyticsDatabaseHolder::shared().database.get();
                  if (!database) {
                      return;
                  }
                  try {
                      core->uploadData(*database);
                  } catch (...) {
                      // A cycle's failure leaves the queue for the next one; nobody waits for it.
                  }
              });
          },
          options.clock) {}

AnalyticsUploadingPowerSyncConnector::~AnalyticsUploadingPowerSyncConnector() {
    // The timer stops first, so that no tick starts a cycle after the cancel. A cycle already
    // handed to startCycle is not waited for.
    flushTimer_.invalidate();
    core_->cancel();
}

// No handle to the task is kept, so a cycle can be cancelled only through Core's stop source.
void AnalyticsUploadOptions::startCycleAsTask(std::function<void()> cycle) {
    runtime::Task::detached(std::move(cycle));
}

// Runs on the caller's thread under the same checks as a timer cycle, so it returns without an
// error when another cycle is running or a pause is active.
void AnalyticsUploadingPowerSyncConnector::uploadData(powersync::Queries& database) { core_->uploadData(database); }

void AnalyticsUploadingPowerSyncConnector::startRateLimitPause() { core_->startRateLimitPause(); }

}  // namespace vc
