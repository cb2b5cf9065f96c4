#pragma once

#include <optional>
#include <string>

#include "Foundation/URL.hpp"

namespace vccoreapi {

// A cache of URLs under text keys, such as signed links that are still valid.
class URLCaching {
public:
    virtual ~URLCaching() = default;

    virtual std::optional<foundation::URL> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const foundation::URL& value) = 0;
    virtual void flush(const std::string& key) = 0;
};

}  // namespace vccoreapi
