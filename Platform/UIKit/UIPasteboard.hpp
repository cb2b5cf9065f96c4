#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace uikit {

// The system pasteboard, reduced to its text. Process-wide and thread-safe;
// a host that wants the desktop's clipboard copies from it.
class UIPasteboard {
public:
    static UIPasteboard& general();

    std::optional<std::string> string() const;
    void setString(std::optional<std::string> text);
    // Bumped by every write, so a host can tell a new copy from an old one.
    unsigned long changeCount() const;

private:
    UIPasteboard() = default;

    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    unsigned long changeCount_ = 0;
};

}  // namespace uikit
