/*
 * Sends a composed message through one process-wide sender and reports a single outcome to the
 * delegate. Both buttons end in finish(), whose flag makes later calls do nothing.
 */
#include "UIKit/MFMailComposeViewController.hpp"

#include <mutex>
#include <utility>

namespace uikit {
namespace {

struct SenderSlot {
    std::mutex mutex;
    MFMailComposeViewController::Sender sender;
};

SenderSlot& slot() {
    // Never destroyed, so it stays usable during static destruction.
    static SenderSlot& s = *new SenderSlot();
    return s;
}

// Returns a copy, so the sender runs without the mutex held.
MFMailComposeViewController::Sender currentSender() {
    std::lock_guard lock(slot().mutex);
    return slot().sender;
}

}  // namespace

bool MFMailComposeViewController::canSendMail() { return static_cast<bool>(currentSender()); }

void MFMailComposeViewController::setSender(Sender sender) {
    // Declared before the lock, so the old sender's captures are destroyed after the mutex is
    // released.
    Sender released;
    std::lock_guard lock(slot().mutex);
    released = std::exchange(slot().sender, std::move(sender));
}

void MFMailComposeViewController::sendSend() {
    if (finished_) {
        return;
    }
    auto sender = currentSender();
    if (!sender) {
        finish(MFMailComposeResult::failed, nullptr);
        return;
    }
    try {
        sender(message_);
    } catch (...) {
        finish(MFMailComposeResult::failed, std::current_exception());
        return;
    }
    finish(MFMailComposeResult::sent, nullptr);
}

void MFMailComposeViewController::sendCancel() { finish(MFMailComposeResult::cancelled, nullptr); }

void MFMailComposeViewController::finish(MFMailComposeResult result, std::exception_ptr error) {
    if (finished_) {
        return;
    }
    finished_ = true;
    // The delegate may drop the composer's last owner during the callback.
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->mailComposeControllerDidFinish(*this, result, error);
    }
}

}  // namespace uikit
