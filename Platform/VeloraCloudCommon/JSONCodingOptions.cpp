/*
 * Builds the shared date coders, with writing and reading both using the RFC 3339 form.
 */
#include "VeloraCloudCommon/JSONCodingOptions.hpp"

#include "Foundation/DateText.hpp"

namespace vccommon {

const JSONCodingOptions& JSONCodingOptions::iso8601() {
    // Allocated once and never freed, so the reference stays valid even during static destruction.
    static const JSONCodingOptions& options = *new JSONCodingOptions{
        [](foundation::Date date) { return foundation::formatDate(date, foundation::DateTextForm::rfc3339()); },
        [](std::string_view text) { return foundation::parseDate(text, foundation::DateTextForm::rfc3339()); },
    };
    return options;
}

}  // namespace vccommon
