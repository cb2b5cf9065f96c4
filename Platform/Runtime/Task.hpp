#pragma once

#include "Runtime/Executor.hpp"

#include <future>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace runtime {

namespace detail {

template <typename F, bool = std::is_invocable_v<F&, std::stop_token>>
struct TaskResult {
    using type = std::invoke_result_t<F&, std::stop_token>;
};
template <typename F>
struct TaskResult<F, false> {
    using type = std::invoke_result_t<F&>;
};

}  // namespace detail

// A handle on a detached task. Dropping it neither waits for nor cancels the
// task. Copies share the task.
template <typename R>
class TaskHandle {
public:
    // Waits for the task and yields its result, or rethrows what it threw.
    decltype(auto) get() const { return result_.get(); }
    void wait() const { result_.wait(); }

    // Asks the task to stop: its stop token reports it, and sleepFor on that
    // token throws CancellationError. The task decides when to end.
    void cancel() const { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }

private:
    friend class Task;
    TaskHandle(std::stop_source stop, std::shared_future<R> result)
        : stop_(std::move(stop)), result_(std::move(result)) {}

    std::stop_source stop_;
    std::shared_future<R> result_;
};

class Task {
public:
    // Runs `fn` on `executor` (the shared pool unless given). `fn` takes either
    // nothing or a std::stop_token that the handle's cancel() triggers.
    template <typename F>
    static auto detached(F&& fn) {
        return detached(Executor::shared(), std::forward<F>(fn));
    }

    template <typename F>
    static auto detached(Executor& executor, F&& fn) {
        using Fn = std::decay_t<F>;
        using R = typename detail::TaskResult<Fn>::type;
        auto promise = std::make_shared<std::promise<R>>();
        auto body = std::make_shared<Fn>(std::forward<F>(fn));
        std::stop_source stop;
        TaskHandle<R> handle(stop, promise->get_future().share());
        executor.submit([promise, body, token = stop.get_token()] {
            try {
                if constexpr (std::is_void_v<R>) {
                    invoke(*body, token);
                    promise->set_value();
                } else {
                    promise->set_value(invoke(*body, token));
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return handle;
    }

private:
    template <typename Fn>
    static decltype(auto) invoke(Fn& fn, const std::stop_token& token) {
        if constexpr (std::is_invocable_v<Fn&, std::stop_token>) {
            return fn(token);
        } else {
            return fn();
        }
    }
};

}  // namespace runtime
