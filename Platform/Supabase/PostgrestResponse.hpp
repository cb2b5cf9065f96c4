#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "Supabase/DecodingError.hpp"
#include "Supabase/HttpTransport.hpp"

namespace supabase {

enum class CountOption { exact, planned, estimated };
enum class PostgrestReturningOptions { minimal, representation };

// A successful REST answer: the decoded JSON body (null when empty) and, when
// a count was asked for, the total from Content-Range.
struct PostgrestResponse {
    int status = 0;
    HttpHeaders headers;
    nlohmann::json value;
    std::optional<std::int64_t> count;

    // The body as T through T's nlohmann from_json; DecodingError if it does not fit.
    template <typename T>
    T decoded() const {
        try {
            return value.get<T>();
        } catch (const nlohmann::json::exception& error) {
            throw DecodingError(error.what());
        }
    }
};

}  // namespace supabase
