/*
 * Decides, by searching an error's text for fixed markers, whether an upsert's failed insert may
 * be retried as an update or must propagate.
 */
#include "VeloraCloud/database/TableRowSetUpserter.hpp"

#include <array>
#include <string>
#include <string_view>

#include "Foundation/Error.hpp"

namespace vc {

bool isConstraintFailure(const std::exception& error) {
    // The error is caught as std::exception, so the cast finds the description where there is one;
    // others give what().
    const auto* described = dynamic_cast<const foundation::Error*>(&error);
    const std::string text = described ? described->description() : std::string(error.what());
    static constexpr std::array<std::string_view, 4> markers{"UNIQUE constraint", "constraint failed", "code 1555",
                                                             "code 2067"};
    for (std::string_view marker : markers) {
        if (text.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace vc
