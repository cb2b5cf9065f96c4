/*
 * Keeps a list of observers in a shared State and calls those whose name matches a posted
 * notification. Posting copies the matching entries under the State's mutex, then calls them with
 * that mutex released. Each entry has its own mutex and a list of the threads inside its callback,
 * which is what removal waits on. The State owns the entries and an entry refers back weakly, so a
 * handle may outlive its center.
 */
#include "Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observation::Entry>> entries;
};

// An observer and the threads currently running it. Removal waits for the
// other threads, never for its own, so an observer can remove itself.
struct NotificationCenter::Observation::Entry {
    Entry(std::string name, Callback callback, std::weak_ptr<State> center)
        : name(std::move(name)), callback(std::move(callback)), center(std::move(center)) {}

    const std::string name;
    const Callback callback;
    const std::weak_ptr<State> center;

    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // A thread appears once per nested call: an observer that posts its own name is listed twice.
    std::vector<std::thread::id> running;

    // Checking active and recording the thread under one lock leaves no gap: a removal either
    // stops this call or sees it and waits.
    bool enter() {
        std::lock_guard lock(mutex);
        if (!active) {
            return false;
        }
        running.push_back(std::this_thread::get_id());
        return true;
    }

    void leave() {
        {
            std::lock_guard lock(mutex);
            // Erases one occurrence, so the outer call of a nested pair stays listed.
            running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
        }
        idle.notify_all();
    }

    void deactivate() {
        std::unique_lock lock(mutex);
        active = false;
        const auto self = std::this_thread::get_id();
        // Also true for an empty list. The caller's own id is excepted because it could not leave
        // while waiting here.
        idle.wait(lock, [&] {
            return std::all_of(running.begin(), running.end(), [&](std::thread::id id) { return id == self; });
        });
    }
};

NotificationCenter::Observation::Observation(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

NotificationCenter::Observation::Observation(Observation&& other) noexcept : entry_(std::move(other.entry_)) {}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        remove();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

NotificationCenter::Observation::~Observation() { remove(); }

void NotificationCenter::Observation::remove() {
    // Emptying the handle first makes a second remove() a no-op.
    auto entry = std::move(entry_);
    if (!entry) {
        return;
    }
    // The center's mutex is released before deactivate() waits; held any longer, a running
    // observer that posts or adds an observer would deadlock with this thread.
    if (auto center = entry->center.lock()) {
        std::lock_guard lock(center->mutex);
        std::erase(center->entries, entry);
    }
    entry->deactivate();
}

bool NotificationCenter::Observation::isActive() const { return entry_ != nullptr; }

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter& center = *new NotificationCenter();
    return center;
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, Callback callback) {
    auto entry = std::make_shared<Observation::Entry>(std::move(name), std::move(callback), state_);
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back(entry);
    return Observation(std::move(entry));
}

void NotificationCenter::post(const Notification& notification) {
    // The shared pointers keep an entry and its callback alive even if the observer removes itself
    // during the call.
    std::vector<std::shared_ptr<Observation::Entry>> observers;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries) {
            if (entry->name == notification.name) {
                observers.push_back(entry);
            }
        }
    }
    for (const auto& entry : observers) {
        // Skips an observer that was removed after the list was copied.
        if (!entry->enter()) {
            continue;
        }
        // Leaves on an exception too; otherwise the thread would stay listed and a removal from
        // another thread would wait forever.
        struct Leave {
            Observation::Entry& entry;
            ~Leave() { entry.leave(); }
        } leave{*entry};
        entry->callback(notification);
    }
}

void NotificationCenter::post(std::string name, std::any object, nlohmann::json userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo), {}});
}

}  // namespace foundation
