#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Supabase/HttpTransport.hpp"

namespace supabase {

// HttpTransport over libcurl. Connections are reused: finished transfers
// return their handle (and its open connections) to a small pool that the
// next request takes from. TLS peers and host names are always verified;
// only http and https are spoken; redirects are not followed.
class CurlHttpTransport : public HttpTransport {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
        // A CA bundle to trust instead of the system's.
        std::optional<std::string> caBundlePath;
        // Idle handles kept for reuse; more concurrent requests than this
        // still run, their handles are just not kept.
        size_t maxIdleHandles = 8;
    };

    CurlHttpTransport();
    explicit CurlHttpTransport(Options options);
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    HttpResponse send(const HttpRequest& request) override;

private:
    void* acquireHandle();
    void releaseHandle(void* handle);

    Options options_;
    std::mutex mutex_;
    std::vector<void*> idle_;
};

}  // namespace supabase
