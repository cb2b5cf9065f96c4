/*
 * Lets a thread off the main one have work run on the main thread and wait for it, even while the
 * main thread is blocked in waitOnMainThread(). Each piece of work goes both to the main queue and
 * to offered_, and run() claims it under mutex_, so the second route finds it claimed and does
 * nothing. The one condition variable, changed_, serves both sides: callers watch the work and the
 * wait count, the main thread watches its signal flag.
 */
#include "VeloraCloud/identity/MainThreadHandOff.hpp"

#include <algorithm>
#include <utility>

#include "Runtime/MainQueue.hpp"

namespace vc {

MainThreadHandOff& MainThreadHandOff::shared() {
    static MainThreadHandOff& handOff = *new MainThreadHandOff();
    return handOff;
}

void MainThreadHandOff::runOnMainThread(std::function<void()> body) {
    if (runtime::MainQueue::isMainThread()) {
        body();
        return;
    }
    auto work = std::make_shared<Work>();
    work->body = std::move(body);
    {
        std::lock_guard lock(mutex_);
        offered_.push_back(work);
        mainThreadSignaled_ = true;
    }
    changed_.notify_all();
    runtime::MainQueue::shared().async([this, work] { run(work); });

    std::unique_lock lock(mutex_);
    // Work started with one wait open has waitsAtStart 1; if it then waits itself, the count
    // becomes 2 and releases this caller. The body may therefore outlive this call and must not
    // depend on the caller's locals.
    changed_.wait(lock, [&] { return work->done || (work->claimed && mainThreadWaits_ > work->waitsAtStart); });
}

void MainThreadHandOff::waitOnMainThread(const std::function<bool()>& ready) {
    {
        std::lock_guard lock(mutex_);
        ++mainThreadWaits_;
    }
    changed_.notify_all();
    for (;;) {
        runOfferedWork();
        if (ready()) {
            break;
        }
        std::unique_lock lock(mutex_);
        // A wake that comes between ready() and this wait is not lost, because the flag stays set
        // until it is cleared below.
        changed_.wait(lock, [&] { return mainThreadSignaled_; });
        mainThreadSignaled_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        --mainThreadWaits_;
    }
    changed_.notify_all();
}

void MainThreadHandOff::wakeMainThread() {
    {
        std::lock_guard lock(mutex_);
        mainThreadSignaled_ = true;
    }
    changed_.notify_all();
}

void MainThreadHandOff::run(const std::shared_ptr<Work>& work) {
    std::function<void()> body;
    {
        std::lock_guard lock(mutex_);
        if (work->claimed) {
            return;
        }
        work->claimed = true;
        work->waitsAtStart = mainThreadWaits_;
        offered_.erase(std::remove(offered_.begin(), offered_.end(), work), offered_.end());
        // Taken out under the lock but run without it, since the body may call back into this
        // class.
        body = std::move(work->body);
    }
    // Done however the body ends, so its caller never waits for good.
    struct MarkDone {
        MainThreadHandOff& handOff;
        Work& work;
        ~MarkDone() {
            {
                std::lock_guard lock(handOff.mutex_);
                work.done = true;
            }
            handOff.changed_.notify_all();
        }
    } markDone{*this, *work};
    body();
}

void MainThreadHandOff::runOfferedWork() {
    for (;;) {
        std::shared_ptr<Work> next;
        {
            std::lock_guard lock(mutex_);
            if (offered_.empty()) {
                return;
            }
            // Left in the list here; run() removes it when it claims it.
            next = offered_.front();
        }
        run(next);
    }
}

}  // namespace vc
