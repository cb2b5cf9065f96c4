#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace powersync {

// Takes the parameters of one run of a statement, in placeholder order, as
// the run starts: a caller binds straight from its own data instead of
// building a parameter list first.
class ParameterBinder {
public:
    virtual ~ParameterBinder() = default;
    virtual void bindNull() = 0;
    virtual void bindInt64(std::int64_t value) = 0;
    virtual void bindDouble(double value) = 0;
    // The text is not copied: it must stay as it is until the run has ended.
    virtual void bindText(std::string_view text) = 0;
};

// Binds every parameter of run number `run` (counted from 0).
using RunBinder = std::function<void(std::size_t run, ParameterBinder& parameters)>;

}  // namespace powersync
