#pragma once

#include "Combine/AnyPublisher.hpp"
#include "Combine/CurrentValueSubject.hpp"
#include "Combine/PassthroughSubject.hpp"
#include "SwiftUI/Binding.hpp"

#include <memory>

namespace swiftui {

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

    T get() const { return subject_.value(); }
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
