#pragma once

#include <exception>
#include <string>
#include <utility>

#include "Foundation/Error.hpp"

namespace velmodels {

// The error the cloud layer reports to its host: four conditions without a
// payload, and a wrapping case that carries the underlying failure (for
// example of an explicit sign-in) so the host can look through it.
class VeloraCloudError : public foundation::Error {
public:
    enum class Kind {
        noInternetConnection,      // offline while an access token was requested
        notSetUp,                  // used before setup
        alreadySetUp,              // setup called again
        offlineWithoutSession,     // offline and no stored session to fall back on
        wrapped,                   // carries another error
    };

    static VeloraCloudError noInternetConnection() { return VeloraCloudError(Kind::noInternetConnection); }
    static VeloraCloudError notSetUp() { return VeloraCloudError(Kind::notSetUp); }
    static VeloraCloudError alreadySetUp() { return VeloraCloudError(Kind::alreadySetUp); }
    static VeloraCloudError offlineWithoutSession() { return VeloraCloudError(Kind::offlineWithoutSession); }

    // Throws std::invalid_argument for an empty pointer: a wrapper must carry an error.
    static VeloraCloudError wrapping(std::exception_ptr error);
    template <typename E>
    static VeloraCloudError wrapping(const E& error) {
        return wrapping(std::make_exception_ptr(error));
    }

    Kind kind() const { return kind_; }
    // The carried error of the wrapping case; empty for the other cases.
    const std::exception_ptr& wrappedError() const { return wrapped_; }

    // "noInternetConnection", …, "wrapped(<description of the carried error>)".
    std::string description() const override;
    // The wrapping case shows the carried error's localized description, so
    // the host sees the real reason rather than the envelope.
    std::string localizedDescription() const override;

    // Same plain case, or two wrappers whose carried errors read the same to a
    // user (their types are not compared). A plain case never equals a wrapper.
    friend bool operator==(const VeloraCloudError& lhs, const VeloraCloudError& rhs);

private:
    explicit VeloraCloudError(Kind kind, std::exception_ptr wrapped = nullptr)
        : kind_(kind), wrapped_(std::move(wrapped)) {}

    Kind kind_;
    std::exception_ptr wrapped_;
};

}  // namespace velmodels
