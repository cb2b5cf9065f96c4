/*
 * Describes and compares the cloud layer's errors. Plain kinds are told by their case alone, while
 * the wrapping kind hands its texts and its comparison to the error it carries.
 */
#include "VelModels/VeloraCloudError.hpp"

#include <stdexcept>

namespace velmodels {

namespace {
const char* caseName(VeloraCloudError::Kind kind) {
    switch (kind) {
        case VeloraCloudError::Kind::noInternetConnection: return "noInternetConnection";
        case VeloraCloudError::Kind::notSetUp: return "notSetUp";
        case VeloraCloudError::Kind::alreadySetUp: return "alreadySetUp";
        case VeloraCloudError::Kind::offlineWithoutSession: return "offlineWithoutSession";
        case VeloraCloudError::Kind::wrapped: return "wrapped";
    }
    return "unknown";
}
}  // namespace

VeloraCloudError VeloraCloudError::wrapping(std::exception_ptr error) {
    // Refusing an empty pointer here means the other methods can describe a wrapped error without
    // checking for one.
    if (!error) {
        throw std::invalid_argument("VeloraCloudError::wrapping needs an error to carry");
    }
    return VeloraCloudError(Kind::wrapped, std::move(error));
}

std::string VeloraCloudError::description() const {
    if (kind_ == Kind::wrapped) {
        return std::string("wrapped(") + foundation::describe(wrapped_) + ")";
    }
    return caseName(kind_);
}

std::string VeloraCloudError::localizedDescription() const {
    if (kind_ == Kind::wrapped) {
        return foundation::describeLocalized(wrapped_);
    }
    // The number is the case's position in the enum: notSetUp reads "error 1". Reordering the
    // cases changes this text.
    return "The operation couldn\u2019t be completed. (VelModels.VeloraCloudError error " +
           std::to_string(static_cast<int>(kind_)) + ".)";
}

bool operator==(const VeloraCloudError& lhs, const VeloraCloudError& rhs) {
    if (lhs.kind_ != rhs.kind_) {
        return false;
    }
    if (lhs.kind_ != VeloraCloudError::Kind::wrapped) {
        return true;
    }
    // Two wrappers around different exception types are equal when their localized texts match, so
    // a change of wording can change the result.
    return foundation::describeLocalized(lhs.wrapped_) == foundation::describeLocalized(rhs.wrapped_);
}

}  // namespace velmodels
