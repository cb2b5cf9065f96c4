#pragma once

#include <string_view>
#include <variant>

#include "Foundation/Date.hpp"
#include "Foundation/UUID.hpp"
#include "VeloraCloudCommon/DTODataSourceLogging.hpp"

namespace vc {

// One entry of the widget debug log list: an error, a warning, an info or an
// API response, as the data-source logger recorded it.
class WidgetDebugLogItem {
public:
    using Entry = std::variant<vccommon::DTODataSourceLoggedError, vccommon::DTODataSourceLoggedWarning,
                               vccommon::DTODataSourceLoggedInfo, vccommon::DTODataSourceLoggedAPIResponse>;

    explicit WidgetDebugLogItem(Entry entry);

    // The record's own identifier; for an API response the UUID its
    // identifier text holds, else a name-based UUID of that text, so that a
    // row keeps its identity from one list to the next.
    const foundation::UUID& id() const { return id_; }
    const foundation::Date& timestamp() const;
    const Entry& entry() const { return entry_; }

private:
    Entry entry_;
    foundation::UUID id_;
};

// The version 5 (SHA-1, name-based) UUID of `name` in the given namespace
// (RFC 9562): the same text always gives the same identifier.
foundation::UUID nameBasedUUID(const foundation::UUID& nameSpace, std::string_view name);

}  // namespace vc
