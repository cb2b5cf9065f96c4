#pragma once

#include <atomic>
#include <cstdint>

namespace devbackend {

// Wall-clock seconds, shifted by an offset the control API can move forward
// so tests can expire tokens and codes without waiting.
class Clock {
public:
    std::int64_t now() const;
    std::int64_t nowMillis() const;
    void advance(std::int64_t seconds) { offsetSeconds_ += seconds; }
    void reset() { offsetSeconds_ = 0; }
    std::int64_t offset() const { return offsetSeconds_; }

private:
    std::atomic<std::int64_t> offsetSeconds_{0};
};

}  // namespace devbackend
