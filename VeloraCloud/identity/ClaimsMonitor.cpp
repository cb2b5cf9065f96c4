/*
 * Polls the session store, publishes the identity claims of the stored access token and cuts the
 * sync connection when a reconnect is due. After start(), the Ticker calls tick(), which loads the
 * claims until a session is in memory and from then on checks for a flagged reconnect. A due
 * reconnect goes through the Debouncer to reconnect(), which disconnects and reloads the claims.
 * Claims and reconnect flags have separate mutexes that are never held together. Both workers hold
 * the monitor weakly, so they don't keep it alive.
 */
#include "VeloraCloud/identity/ClaimsMonitor.hpp"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <stdexcept>
#include <thread>

#include "VeloraCloud/database/PowerSyncSchemaDisconnector.hpp"
#include "VeloraCloud/common/ModuleLogger.hpp"
#include "VeloraCloudCore/AccessTokenReaders.hpp"

namespace vc {

namespace {

constexpr char kFileTag[] = "VeloraCloud/ClaimsMonitor";

// The nanoseconds of a period in seconds, truncated toward zero.
std::chrono::nanoseconds periodNanoseconds(double seconds) {
    // For example, 1.5 seconds becomes 1500000000 nanoseconds.
    const double nanoseconds = std::trunc(seconds * 1e9);
    // The bound is 2^63, the first value too large for int64_t. Checking comes before the cast
    // because converting an out-of-range double is undefined behaviour.
    if (!std::isfinite(nanoseconds) || nanoseconds >= 9223372036854775808.0 ||
        nanoseconds < -9223372036854775808.0) {
        throw std::invalid_argument("ClaimsMonitor: checkPeriod out of range");
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

// The nanoseconds of the debounce; zero when it is not positive.
std::chrono::nanoseconds debounceNanoseconds(double seconds) {
    // Written as a negated comparison so that NaN also gives zero; periodNanoseconds throws for
    // NaN instead.
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    const double nanoseconds = std::trunc(seconds * 1e9);
    if (!std::isfinite(nanoseconds) || nanoseconds >= 9223372036854775808.0) {
        // Longer than the steady clock can count: no one waits that long.
        throw std::invalid_argument("ClaimsMonitor: reconnectDebounce out of range");
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

// Ends a worker thread: joins it, unless this is the thread itself (the
// monitor was released from inside its own work), which then finishes alone.
void finish(std::thread& thread) {
    // Covers a worker that was never started or has already been finished.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // A thread that joins itself would deadlock. Detaching is possible because the worker uses
        // its own copies of the state, clock and functions, not the destroyed object's members.
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace

// Runs `handler` again and again on a thread of its own, pausing `interval`
// after each run; the first run is immediate.
class ClaimsMonitor::Ticker {
public:
    Ticker(std::chrono::nanoseconds interval, std::function<void()> handler, std::shared_ptr<runtime::Clock> clock)
        : interval_(interval), handler_(std::move(handler)), clock_(std::move(clock)) {}
    ~Ticker() { stop(); }

    void start() {
        // Ends an earlier run first, so calling start() twice leaves one thread running.
        stop();
        // Each run gets a new State. A detached earlier thread still sees its own stopped flag,
        // which a restart must not clear.
        auto state = std::make_shared<State>();
        state_ = state;
        thread_ = std::thread([state, interval = interval_, handler = handler_, clock = clock_] {
            for (;;) {
                {
                    std::lock_guard lock(state->mutex);
                    if (state->stopped) return;
                }
                // Runs without the lock, because the handler may release the monitor and so reach
                // stop() on this very thread, which takes the same mutex.
                handler();
                std::unique_lock lock(state->mutex);
                if (interval.count() > 0) {
                    // Counted from the end of the handler: with a 5 second interval and a handler
                    // that takes 2, runs start 7 seconds apart. An interval of zero or less skips
                    // the wait.
                    const auto deadline = clock->steadyNow() + interval;
                    // Loops because a wait can end early; only a stop or the deadline lets the
                    // thread go on.
                    while (!state->stopped && clock->steadyNow() < deadline) {
                        clock->waitUntil(lock, state->wake, deadline);
                    }
                }
            }
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
    };

    void stop() {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            state_->stopped = true;
            state_->wake.notify_all();
        }
        // Must come after the lock is released, since the worker needs the mutex to see the flag
        // and exit.
        finish(thread_);
        state_.reset();
    }

    std::chrono::nanoseconds interval_;
    std::function<void()> handler_;
    std::shared_ptr<runtime::Clock> clock_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Delays an operation and lets a later one take its place: of the operations
// scheduled within one delay only the last runs. Runs them on a thread of its
// own, started on first use.
class ClaimsMonitor::Debouncer {
public:
    Debouncer(std::chrono::nanoseconds delay, std::shared_ptr<runtime::Clock> clock)
        : delay_(delay), clock_(std::move(clock)), state_(std::make_shared<State>()) {}

    ~Debouncer() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopped = true;
            // Drops an operation that is still waiting; it won't run once the debouncer is being
            // destroyed.
            state_->pending = nullptr;
            state_->wake.notify_all();
        }
        finish(thread_);
    }

    // Replaces the waiting operation and restarts the delay. With a 2 second delay, calls at 0 and
    // 1.5 seconds lead to one run, of the second operation, at 3.5. Calls that keep coming within
    // the delay keep postponing it.
    void schedule(std::function<void()> operation) {
        std::lock_guard lock(state_->mutex);
        state_->pending = std::move(operation);
        state_->deadline = clock_->steadyNow() + delay_;
        state_->wake.notify_all();
        // The check and the start both happen under the mutex, so concurrent first calls can't
        // start two threads.
        if (!thread_.joinable()) {
            thread_ = std::thread([state = state_, clock = clock_] { run(*state, *clock); });
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
        std::function<void()> pending;
        runtime::Clock::SteadyTime deadline{};
    };

    static void run(State& state, const runtime::Clock& clock) {
        std::unique_lock lock(state.mutex);
        for (;;) {
            while (!state.stopped && !state.pending) state.wake.wait(lock);
            if (state.stopped) return;
            // A schedule during the wait moves the deadline on and replaces the operation.
            while (!state.stopped && state.pending && clock.steadyNow() < state.deadline) {
                clock.waitUntil(lock, state.wake, state.deadline);
            }
            if (state.stopped) return;
            if (!state.pending) continue;
            auto operation = std::move(state.pending);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly;
            // otherwise the loop could take it for new work.
            state.pending = nullptr;
            // Unlocked during the run so that schedule() isn't blocked and the operation may
            // itself destroy the debouncer, whose destructor takes this mutex.
            lock.unlock();
            operation();
            // Destroys the operation's captures while the mutex is still free, in case their
            // destructors come back here.
            operation = nullptr;
            lock.lock();
        }
    }

    std::chrono::nanoseconds delay_;
    std::shared_ptr<runtime::Clock> clock_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

std::shared_ptr<ClaimsMonitor> ClaimsMonitor::make(ReadSession readSessionFromLocalStore, double checkPeriod,
                                                   DateProvider dateProvider, double reconnectDebounce,
                                                   std::shared_ptr<runtime::Clock> clock) {
    // Both durations are converted first, so a bad argument throws before a monitor exists.
    const auto period = periodNanoseconds(checkPeriod);
    const auto debounce = debounceNanoseconds(reconnectDebounce);
    std::shared_ptr<ClaimsMonitor> monitor(
        new ClaimsMonitor(std::move(readSessionFromLocalStore), std::move(dateProvider)));
    monitor->reconnectDebouncer_ = std::make_unique<Debouncer>(debounce, clock);
    // Attached after construction because the handler needs a weak_ptr to the finished monitor. A
    // shared_ptr here would form a cycle, and the monitor would never be destroyed.
    monitor->ticker_ = std::make_unique<Ticker>(
        period,
        [weak = std::weak_ptr<ClaimsMonitor>(monitor)] {
            if (auto self = weak.lock()) self->tick();
        },
        std::move(clock));
    return monitor;
}

ClaimsMonitor::ClaimsMonitor(ReadSession readSessionFromLocalStore, DateProvider dateProvider)
    : readSessionFromLocalStore_(std::move(readSessionFromLocalStore)), dateProvider_(std::move(dateProvider)) {}

// May run on either worker's thread, when the reference locked there turns out to be the last;
// finish() then detaches that worker and joins the other.
ClaimsMonitor::~ClaimsMonitor() {
    ticker_.reset();
    reconnectDebouncer_.reset();
}

void ClaimsMonitor::start() { ticker_->start(); }

// Only sets a flag, so several calls before the next tick count as one. The decision is made
// later, against the stored token.
void ClaimsMonitor::flagPotentialReconnect() {
    std::lock_guard lock(reconnectStateMutex_);
    shouldPotentiallyReconnect_ = true;
}

std::optional<std::string> ClaimsMonitor::userId() const {
    std::lock_guard lock(claimsMutex_);
    return userId_;
}

std::optional<std::string> ClaimsMonitor::organizationId() const {
    std::lock_guard lock(claimsMutex_);
    return organizationId_;
}

// The signal carries no value; subscribers read organizationId() for the new one.
combine::AnyPublisher<combine::Void> ClaimsMonitor::organizationIdPublisher() const {
    return organizationIdSubject_.eraseToAnyPublisher();
}

std::optional<std::string> ClaimsMonitor::sessionId() const {
    std::lock_guard lock(claimsMutex_);
    return sessionId_;
}

// The first tick that finds a session only loads its claims; a reconnect flag set by then stays
// for a later tick.
void ClaimsMonitor::tick() {
    bool hasSessionInMemory = false;
    {
        std::lock_guard lock(claimsMutex_);
        hasSessionInMemory = inMemory_.has_value();
    }
    if (!hasSessionInMemory) {
        refreshClaims();
        return;
    }
    const auto stored = readSessionFromLocalStore_();
    if (!stored) return;
    if (shouldReconnect(stored->accessToken)) {
        reconnectDebouncer_->schedule([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->reconnect();
        });
    }
}

// Reads and decodes the token before taking the lock, so readers of the claims aren't held up by
// the store. With no stored session, inMemory_ is cleared but the last known claims stay, and the
// next tick loads again.
void ClaimsMonitor::refreshClaims() {
    const auto stored = readSessionFromLocalStore_();
    std::optional<std::string> userId, organizationId, sessionId;
    if (stored) {
        userId = vccore::jwtUserId(stored->accessToken);
        organizationId = vccore::jwtOrganizationId(stored->accessToken);
        sessionId = vccore::jwtSessionId(stored->accessToken);
    }
    bool organizationChanged = false;
    {
        std::lock_guard lock(claimsMutex_);
        inMemory_ = stored;
        if (stored) {
            userId_ = std::move(userId);
            sessionId_ = std::move(sessionId);
            if (organizationId != organizationId_) {
                organizationId_ = std::move(organizationId);
                organizationChanged = true;
            }
        }
    }
    // Sent after the lock is released, because a subscriber that calls organizationId() during the
    // send would otherwise deadlock on claimsMutex_.
    if (organizationChanged) organizationIdSubject_.send();
}

// Uses up the flag when it returns true, so one flag schedules one reconnect.
bool ClaimsMonitor::shouldReconnect(const std::string& accessToken) {
    std::lock_guard lock(reconnectStateMutex_);
    if (!shouldPotentiallyReconnect_) return false;
    const auto expiry = vccore::expiresAt(accessToken);
    // A token expiring at exactly the current time counts as expired. The flag stays set, so later
    // ticks ask again. A token without a readable expiry doesn't hold the reconnect back.
    if (expiry && !(dateProvider_() < *expiry)) {
        // Expired: wait for a fresh token to be stored before reconnecting.
        return false;
    }
    shouldPotentiallyReconnect_ = false;
    return true;
}

void ClaimsMonitor::reconnect() {
    {
        std::lock_guard lock(reconnectStateMutex_);
        if (isReconnectInFlight_) return;
        isReconnectInFlight_ = true;
    }
    try {
        if (auto disconnector = InjectedValues::powerSyncSchemaDisconnecting().get()) {
            disconnector->disconnect(false);
        }
        // Reloads the claims from the token stored by now, which may differ from the one that
        // tick() checked. It is skipped if the disconnect throws.
        refreshClaims();
    } catch (...) {
        const auto error = std::current_exception();
        InjectedValues::logger().get()->logWithClassPrefix(
            kFileTag, "scheduleDebouncedReconnect()",
            "Failed to refresh powersync connection, error = " + foundation::describeLocalized(error),
            vccommon::VelLogger::Level::error(error));
    }
    // Reached after success and after a logged failure alike, so one failed attempt doesn't block
    // the next.
    std::lock_guard lock(reconnectStateMutex_);
    isReconnectInFlight_ = false;
}

}  // namespace vc
