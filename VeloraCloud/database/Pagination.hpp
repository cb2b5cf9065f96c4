#pragma once

#include <string>

#include "Foundation/Error.hpp"
#include "VelModels/PaginationOptions.hpp"

namespace vc {

// A page that cannot be asked for: a negative offset or limit, or an offset
// plus limit beyond the signed 64-bit range. Raised before any query runs.
class InvalidPaginationError : public foundation::Error {
public:
    InvalidPaginationError(velmodels::PaginationOptions pagination, std::string reason);

    const velmodels::PaginationOptions& pagination() const { return pagination_; }

    // "Invalid pagination (offset <o>, limit <l>): <reason>"
    std::string description() const override;

private:
    velmodels::PaginationOptions pagination_;
    std::string reason_;
};

// Throws InvalidPaginationError for a page that cannot be asked for.
void validatePagination(const velmodels::PaginationOptions& pagination);

}  // namespace vc
