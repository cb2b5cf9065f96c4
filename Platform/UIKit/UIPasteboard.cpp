/*
 * One mutex guards both the text and its change count, so a write updates the two as one step for
 * other threads.
 */
#include "UIKit/UIPasteboard.hpp"

namespace uikit {

UIPasteboard& UIPasteboard::general() {
    // Allocated once and never destroyed, so it outlives static destruction at exit.
    static UIPasteboard& pasteboard = *new UIPasteboard();
    return pasteboard;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void UIPasteboard::setString(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    ++changeCount_;
}

unsigned long UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace uikit
