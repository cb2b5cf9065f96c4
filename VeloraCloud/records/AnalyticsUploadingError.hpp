#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace vc {

// Failures an analytics uploader reports so that the connector can react.
class AnalyticsUploadingError : public foundation::Error {
public:
    enum class Kind {
        rateLimited,  // the server answered HTTP 429: uploads pause for a while
    };

    static AnalyticsUploadingError rateLimited() { return AnalyticsUploadingError(Kind::rateLimited); }

    Kind kind() const { return kind_; }

    // The case name: "rateLimited".
    std::string description() const override;
    // "The operation couldn’t be completed. (VeloraCloud.AnalyticsUploadingError error 0.)"
    std::string localizedDescription() const override;

    friend bool operator==(const AnalyticsUploadingError& a, const AnalyticsUploadingError& b) {
        return a.kind_ == b.kind_;
    }

private:
    explicit AnalyticsUploadingError(Kind kind) : kind_(kind) {}

    Kind kind_;
};

}  // namespace vc

template <>
struct std::hash<vc::AnalyticsUploadingError> {
    std::size_t operator()(const vc::AnalyticsUploadingError& error) const {
        return std::hash<int>{}(static_cast<int>(error.kind()));
    }
};
