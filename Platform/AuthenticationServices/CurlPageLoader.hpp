#pragma once

#include <chrono>

#include "AuthenticationServices/PageLoader.hpp"

namespace authservices {

// Loads pages with libcurl: GET, no redirect following, TLS verified, http and
// https only, each load bounded by `timeout`. A stop request aborts the
// transfer in flight.
class CurlPageLoader : public PageLoader {
public:
    explicit CurlPageLoader(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    PageResponse load(const std::string& url, std::stop_token stop) override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace authservices
