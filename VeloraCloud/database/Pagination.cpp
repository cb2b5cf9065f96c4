/*
 * Checks a page before it reaches a query and reports the first rule it breaks, with its numbers
 * in the message. An offset or limit of zero passes.
 */
#include "VeloraCloud/database/Pagination.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace vc {

InvalidPaginationError::InvalidPaginationError(velmodels::PaginationOptions pagination, std::string reason)
    : pagination_(pagination), reason_(std::move(reason)) {}

std::string InvalidPaginationError::description() const {
    return "Invalid pagination (offset " + std::to_string(pagination_.offset) + ", limit " +
           std::to_string(pagination_.limit) + "): " + reason_;
}

void validatePagination(const velmodels::PaginationOptions& pagination) {
    if (pagination.offset < 0) {
        throw InvalidPaginationError(pagination, "the offset must not be negative");
    }
    if (pagination.limit < 0) {
        throw InvalidPaginationError(pagination, "the limit must not be negative");
    }
    // Adding the two could itself overflow, so the limit is compared with the room left above the
    // offset. For offset 10 the largest accepted limit is 9223372036854775797. The subtraction
    // cannot overflow because negative offsets were rejected above.
    if (pagination.limit > std::numeric_limits<std::int64_t>::max() - pagination.offset) {
        throw InvalidPaginationError(pagination, "the offset plus the limit exceeds the 64-bit integer range");
    }
}

}  // namespace vc
