/*
 * Turns the error's kind into text: its case name, or a sentence that ends in the kind's number, 0
 * for rateLimited.
 */
#include "VeloraCloud/records/AnalyticsUploadingError.hpp"

namespace vc {

std::string AnalyticsUploadingError::description() const {
    switch (kind_) {
        case Kind::rateLimited: return "rateLimited";
    }
    return "unknown";
}

std::string AnalyticsUploadingError::localizedDescription() const {
    return "The operation couldn\u2019t be completed. (VeloraCloud.AnalyticsUploadingError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

}  // namespace vc
