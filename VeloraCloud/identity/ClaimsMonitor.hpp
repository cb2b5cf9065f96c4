#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Combine/PassthroughSubject.hpp"
#include "Foundation/Date.hpp"
#include "Runtime/Clock.hpp"
#include "VeloraCloudCore/VCSession.hpp"
#include "VeloraCloudCoreAPI/ClaimsMonitoring.hpp"

namespace vc {

// Keeps the user, organisation and session identifiers of the stored session
// at hand, tells subscribers when the organisation changes, and disconnects
// the user database (without clearing it) once the backend has issued a new
// session, so that the next connection uses the new token.
//
// The host builds it, stores it in the claimsMonitor slot and calls start().
// Checks run on a background thread of their own, one after another; a
// reconnect runs on a second thread after the debounce. Both hold the monitor
// only weakly between steps: releasing the monitor stops them, also when the
// last reference goes away on one of those threads.
class ClaimsMonitor final : public vccoreapi::ClaimsMonitoring, public std::enable_shared_from_this<ClaimsMonitor> {
public:
    using ReadSession = std::function<std::optional<vccore::VCSession>()>;
    using DateProvider = std::function<foundation::Date()>;

    // `checkPeriod` and `reconnectDebounce` are seconds; zero or less runs the
    // next check (or the reconnect) without a pause. Throws
    // std::invalid_argument for a non-finite period, or one whose nanosecond
    // count does not fit 64 bits, and for such a positive debounce. `clock`
    // measures the pauses; `dateProvider` is what token expiries are compared with.
    static std::shared_ptr<ClaimsMonitor> make(ReadSession readSessionFromLocalStore, double checkPeriod,
                                               DateProvider dateProvider, double reconnectDebounce,
                                               std::shared_ptr<runtime::Clock> clock = runtime::Clock::system());
    ~ClaimsMonitor() override;

    ClaimsMonitor(const ClaimsMonitor&) = delete;
    ClaimsMonitor& operator=(const ClaimsMonitor&) = delete;

    // Starts the checks, or starts them over; the first runs at once. Not to
    // be called concurrently with itself.
    void start() override;
    void flagPotentialReconnect() override;

    std::optional<std::string> userId() const override;
    std::optional<std::string> organizationId() const override;
    combine::AnyPublisher<combine::Void> organizationIdPublisher() const override;
    std::optional<std::string> sessionId() const override;

private:
    class Ticker;
    class Debouncer;

    ClaimsMonitor(ReadSession readSessionFromLocalStore, DateProvider dateProvider);

    void tick();
    void refreshClaims();
    bool shouldReconnect(const std::string& accessToken);
    void reconnect();

    ReadSession readSessionFromLocalStore_;
    DateProvider dateProvider_;
    std::unique_ptr<Ticker> ticker_;
    std::unique_ptr<Debouncer> reconnectDebouncer_;

    std::mutex reconnectStateMutex_;
    bool shouldPotentiallyReconnect_ = false;
    bool isReconnectInFlight_ = false;

    mutable std::mutex claimsMutex_;
    std::optional<vccore::VCSession> inMemory_;
    std::optional<std::string> userId_;
    std::optional<std::string> organizationId_;
    std::optional<std::string> sessionId_;
    combine::PassthroughSubject<combine::Void> organizationIdSubject_;
};

}  // namespace vc
