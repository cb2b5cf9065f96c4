#pragma once

#include <cstdint>

namespace velmodels {

// A page of rows: skip `offset` rows, then take at most `limit`.
struct PaginationOptions {
    std::int64_t offset = 0;
    std::int64_t limit = 0;

    friend bool operator==(const PaginationOptions&, const PaginationOptions&) = default;
};

}  // namespace velmodels
