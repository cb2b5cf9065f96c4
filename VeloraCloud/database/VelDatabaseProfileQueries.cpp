/*
 * Looks up single records and short lists in the local database: profiles, shared profiles, other
 * apps, devices and named disclaimers. The one-off reads load the rows of a type and pick from
 * them in memory, giving none or an empty list when nothing fits. Ids of the current user, device
 * or app come from callables passed in by the caller. watchCurrentUserProfile does the same
 * profile lookup for the lists its upstream delivers, passing them to a ProfileLookups queue that
 * a detached task works off until cancelled.
 */
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "Foundation/AsciiCase.hpp"
#include "Runtime/Task.hpp"
#include "VeloraCloud/database/CurrentUserProfileReader.hpp"
#include "VeloraCloud/database/OwnAppStoreId.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"

namespace vc {
namespace {

// Returns a copy of the first match, so the result outlives the temporary list that the callers
// pass in.
std::optional<VelUserCore::Disclaimer> disclaimerNamed(const std::vector<VelUserCore::Disclaimer>& disclaimers,
                                                       std::string_view name) {
    for (const auto& disclaimer : disclaimers) {
        if (disclaimer.name == name) {
            return disclaimer;
        }
    }
    return std::nullopt;
}

// The profile lookups of one subscription. They run on the shared pool, one
// after the other in the order the lists came: the watch thread, which every
// watch of the database shares, never waits for the host's callback, and an
// older list's profile never overtakes a newer one's. Once cancelled, lists
// not yet looked up are dropped and nothing more is delivered.
class ProfileLookups : public std::enable_shared_from_this<ProfileLookups> {
public:
    using Profile = std::optional<VelUserCore::UserProfile>;

    ProfileLookups(VelDatabase::IdReading getUserId, combine::Subscriber<Profile> downstream)
        : getUserId_(std::move(getUserId)), downstream_(std::move(downstream)) {}

    // A list to look the profile up in, or, as none, the upstream's completion.
    void enqueue(std::optional<std::vector<VelUserCore::UserProfile>> profiles) {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        // An empty list is still a list and leads to a lookup; only an empty optional stands for
        // completion. Completion queues behind the lists before it, so it cannot overtake their
        // profiles.
        pending_.push_back(std::move(profiles));
        if (draining_) {
            return;
        }
        // Set under the same lock that drain() holds when it clears the flag. A list therefore
        // either reaches the running task or starts a new one: of three lists queued during one
        // slow lookup, none starts a second task. Two tasks at once would break the delivery
        // order.
        draining_ = true;
        // The captured shared pointer keeps this object alive until the task ends, even if the
        // subscription is gone by then.
        runtime::Task::detached([self = shared_from_this()] { self->drain(); });
    }

    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        pending_.clear();
    }

private:
    void drain() {
        for (;;) {
            std::optional<std::vector<VelUserCore::UserProfile>> profiles;
            {
                // The lock covers only the queue step. Lookup and delivery run without it, so a
                // callback may call cancel() or cause another enqueue() without deadlocking on the
                // non-recursive mutex.
                std::lock_guard lock(mutex_);
                if (pending_.empty() || cancelled_) {
                    draining_ = false;
                    return;
                }
                profiles = std::move(pending_.front());
                pending_.pop_front();
            }
            if (!profiles) {
                if (!isCancelled() && downstream_.receiveCompletion) {
                    downstream_.receiveCompletion();
                }
                // Goes round again instead of returning, so that the exit above is the one place
                // that resets draining_.
                continue;
            }
            Profile profile;
            try {
                // If the id callable throws, profile stays none and is still delivered, matching
                // getCurrentUserProfile.
                profile = profileWithUserId(*profiles, getUserId_());
            } catch (...) {
            }
            if (!isCancelled()) {
                downstream_.receiveValue(profile);
            }
        }
    }

    bool isCancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Both callables are fixed at construction and so are read without the mutex, which guards the
    // fields after it.
    const VelDatabase::IdReading getUserId_;
    const combine::Subscriber<Profile> downstream_;
    std::mutex mutex_;
    std::deque<std::optional<std::vector<VelUserCore::UserProfile>>> pending_;
    bool draining_ = false;
    bool cancelled_ = false;
};

}  // namespace

// The id callable is not called when the rows cannot be read; if it throws, the result is none.
std::optional<VelUserCore::UserProfile> VelDatabase::getCurrentUserProfile(const IdReading& getUserID) const {
    const auto profiles = readLocalRows<VelUserCore::UserProfile>();
    if (!profiles) {
        return std::nullopt;
    }
    try {
        return profileWithUserId(*profiles, getUserID());
    } catch (...) {
        return std::nullopt;
    }
}

combine::AnyPublisher<std::optional<VelUserCore::UserProfile>> VelDatabase::watchCurrentUserProfile(
    IdReading getUserId) const {
    auto profiles = databaseWatching_->watch<VelUserCore::UserProfile>();
    return combine::AnyPublisher<std::optional<VelUserCore::UserProfile>>(
        [profiles, getUserId = std::move(getUserId)](
            combine::Subscriber<std::optional<VelUserCore::UserProfile>> downstream) -> combine::CancelAction {
            // Made per subscription, so subscribers to one publisher have separate queues and
            // cancel independently. The upstream handlers and the cancel action share its
            // ownership.
            auto lookups = std::make_shared<ProfileLookups>(getUserId, std::move(downstream));
            auto cancelUpstream = profiles.subscribe(combine::Subscriber<std::vector<VelUserCore::UserProfile>>{
                [lookups](const std::vector<VelUserCore::UserProfile>& rows) { lookups->enqueue(rows); },
                [lookups] { lookups->enqueue(std::nullopt); },
            });
            return [lookups, cancelUpstream] {
                // Stops the queue first, so lists that arrive while the upstream is being
                // cancelled are dropped.
                lookups->cancel();
                if (cancelUpstream) {
                    cancelUpstream();
                }
            };
        });
}

std::optional<VelUserCore::UserProfile> VelDatabase::getUserProfile(const std::string& userId) const {
    return profileWithUserId(localDataSourceReading_->read<VelUserCore::UserProfile>(std::nullopt), userId);
}

std::optional<VelUserCore::SharedProfile> VelDatabase::getSharedProfile(const std::string& userId) const {
    for (const auto& profile : localDataSourceReading_->read<VelUserCore::SharedProfile>(std::nullopt)) {
        if (profile.userId == userId) {
            return profile;
        }
    }
    return std::nullopt;
}

// The injected slot may hold an empty callable, which gives none instead of a call that would
// throw.
std::optional<std::int64_t> VelDatabase::ownAppStoreId() {
    if (auto read = InjectedValues::ownAppStoreId().get()) {
        return read();
    }
    return std::nullopt;
}

// Needs the own id to leave the running app out, so without one the list is empty. With own id 7
// and rows 7, 8 and 9, where 9 has no subtitle, only 8 is returned. Row order is kept.
std::vector<VelUserCore::App> VelDatabase::getMoreApps(const AppStoreIdReading& getOwnAppStoreId) const {
    const auto apps = readLocalRows<VelUserCore::App>();
    if (!apps) {
        return {};
    }
    const auto ownAppStoreId = getOwnAppStoreId();
    if (!ownAppStoreId) {
        return {};
    }
    std::vector<VelUserCore::App> others;
    std::ranges::copy_if(*apps, std::back_inserter(others), [&](const auto& app) {
        return app.appleAppId != ownAppStoreId && app.title && app.subtitle;
    });
    return others;
}

std::vector<VelUserCore::Device> VelDatabase::getDevices() const { return readLocalRowsOrEmpty<VelUserCore::Device>(); }

std::optional<VelUserCore::Device> VelDatabase::getCurrentDevices(const DeviceIdReading& getDeviceID) const {
    const auto devices = readLocalRowsOrEmpty<VelUserCore::Device>();
    if (devices.empty()) {
        return std::nullopt;
    }
    // Asked for only once there are rows to compare with.
    const auto deviceId = getDeviceID(false);
    if (!deviceId) {
        return std::nullopt;
    }
    // Both sides are lowercased because the stored id and uuidString() may differ in case: "AB-1"
    // matches "ab-1".
    const auto wanted = foundation::lowercasedASCII(deviceId->uuidString());
    for (const auto& device : devices) {
        if (foundation::lowercasedASCII(device.id) == wanted) {
            return device;
        }
    }
    return std::nullopt;
}

// The literal is the lookup key and must equal the stored name, including case and spacing.
std::optional<VelUserCore::Disclaimer> VelDatabase::fetchPrivacyPolicy() const {
    return disclaimerNamed(localDataSourceReading_->read<VelUserCore::Disclaimer>(std::nullopt), "Privacy Policy");
}

std::optional<VelUserCore::Disclaimer> VelDatabase::fetchTermsOfUse() const {
    return disclaimerNamed(localDataSourceReading_->read<VelUserCore::Disclaimer>(std::nullopt), "Terms of Use");
}

}  // namespace vc
