#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"

namespace vccommon {

// The user-defaults operations a component needs, behind a seam so tests can
// give it a store of their own.
class UserDefaultsProtocol {
public:
    virtual ~UserDefaultsProtocol() = default;

    // The date stored under `key`; none when the key holds nothing or no date.
    virtual std::optional<foundation::Date> date(const std::string& key) const = 0;
    virtual void set(foundation::Date value, const std::string& key) = 0;

    // The app's standard suite (foundation::UserDefaults::standard(), resolved
    // at each use).
    static std::shared_ptr<UserDefaultsProtocol> standard();
};

}  // namespace vccommon
