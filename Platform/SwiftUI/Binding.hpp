#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace swiftui {

// Read and write access to a value that lives elsewhere (a published field, a state box).
template <typename T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}

    // A binding to a fixed value; writes are dropped.
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }

    T get() const { return get_(); }
    void set(T value) const { set_(std::move(value)); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

namespace detail {
// Counts the writes of every State, so that a hosting controller can tell its
// screen's own state may have changed since it last evaluated the body.
inline std::atomic<std::uint64_t>& stateGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}
}  // namespace detail

// A value owned by a view (SwiftUI's @State): copies of the view share it.
// Writing it has the screen evaluated again.
template <typename T>
class State {
public:
    explicit State(T initial = T()) : box_(std::make_shared<T>(std::move(initial))) {}

    const T& get() const { return *box_; }
    void set(T value) const {
        *box_ = std::move(value);
        ++detail::stateGeneration();
    }
    Binding<T> binding() const {
        return Binding<T>([box = box_] { return *box; },
                          [box = box_](T value) {
                              *box = std::move(value);
                              ++detail::stateGeneration();
                          });
    }

private:
    std::shared_ptr<T> box_;
};

}  // namespace swiftui
