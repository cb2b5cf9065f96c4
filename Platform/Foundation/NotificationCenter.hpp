#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace foundation {

struct Notification {
    std::string name;
    std::any object;                     // the sender, empty when none
    nlohmann::json userInfo = nullptr;   // an object, or null when none
    // What JSON cannot carry (a callback, say), under keys of their own beside
    // userInfo's; a poster documents each key's type, and an observer takes
    // it out with std::any_cast. Empty when there are none.
    std::map<std::string, std::any> userInfoValues = {};
};

// Named broadcasts inside the process. Delivery is synchronous on the posting
// thread, to the observers of the name in the order they were added; observers
// added during a post see the next post. No lock is held while an observer
// runs, so an observer may post, add observers or remove any observer,
// itself included. An exception from an observer propagates to the poster and
// skips the observers after it. Thread-safe.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // Keeps an observer registered for as long as it lives.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();

        // Unregisters the observer. When this returns, the observer is not
        // running on any other thread and will not be called again; from
        // inside the observer itself it returns at once and the current call
        // finishes normally.
        void remove();
        bool isActive() const;

    private:
        friend class NotificationCenter;
        struct Entry;
        explicit Observation(std::shared_ptr<Entry> entry);
        std::shared_ptr<Entry> entry_;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] Observation addObserver(std::string name, Callback callback);
    void post(const Notification& notification);
    void post(std::string name, std::any object = {}, nlohmann::json userInfo = nullptr);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace foundation
