#pragma once

#include "Combine/AnyCancellable.hpp"
#include "Combine/AnyPublisher.hpp"
#include "Combine/CurrentValueSubject.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "SwiftUI/Binding.hpp"

#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

namespace swiftui {

class ObservableObject;

// Marks `object` as read by the body being evaluated now on this thread, so
// that the screen showing it is evaluated again once the object announces a
// change (SwiftUI's @ObservedObject). Published fields do this when read; a
// model with plain fields is observed by its screen's body. Outside an
// evaluation it does nothing.
void observe(const ObservableObject& object);

namespace detail {
// One evaluation of a screen's bodies: while it lasts, every object observed
// on this thread sets `stale` when it next announces a change, through a
// subscription added to `subscriptions`. Evaluations nest; the innermost
// records.
class Observation {
public:
    Observation(std::shared_ptr<std::atomic<bool>> stale, std::vector<combine::AnyCancellable>& subscriptions);
    ~Observation();
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void track(const ObservableObject& object);
    static Observation* current();

private:
    std::shared_ptr<std::atomic<bool>> stale_;
    std::vector<combine::AnyCancellable>& subscriptions_;
    std::unordered_set<const ObservableObject*> tracked_;
    Observation* outer_;
};
}  // namespace detail

// A model that screens observe: objectWillChange fires before any published
// field changes. Derive from it and declare fields as Published<T>. Models
// are main-thread objects; hold them by shared_ptr.
class ObservableObject : public std::enable_shared_from_this<ObservableObject> {
public:
    ObservableObject() = default;
    virtual ~ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    combine::AnyPublisher<combine::Void> objectWillChange() const { return willChange_.eraseToAnyPublisher(); }
    // For fields that are not Published but should still refresh screens.
    void sendObjectWillChange() { willChange_.send(); }

private:
    combine::PassthroughSubject<combine::Void> willChange_;
};

// A field of an ObservableObject: `Published<int> count{*this, 0};`.
// publisher() is SwiftUI's $count: it gives the current value on subscription
// and every later one, on the setting thread.
template <typename T>
class Published {
public:
    Published(ObservableObject& owner, T initial) : owner_(&owner), subject_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        observe(*owner_);
        return subject_.value();
    }
    T operator()() const { return get(); }
    void set(T value) {
        owner_->sendObjectWillChange();
        subject_.send(std::move(value));
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    combine::AnyPublisher<T> publisher() const { return subject_.eraseToAnyPublisher(); }

    // A binding that reads and writes this field. It keeps a shared-owned
    // model alive; a model not held by shared_ptr must outlive it.
    Binding<T> binding() {
        std::shared_ptr<ObservableObject> keep = owner_->weak_from_this().lock();
        return Binding<T>([this, keep] { return get(); }, [this, keep](T value) { set(std::move(value)); });
    }

private:
    ObservableObject* owner_;
    combine::CurrentValueSubject<T> subject_;
};

}  // namespace swiftui
