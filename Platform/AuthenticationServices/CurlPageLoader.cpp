/*
 * Performs a single GET through libcurl and reports the status and the raw Location header,
 * leaving redirects to the caller. The constructor runs libcurl's global set-up before load() can
 * create a handle. load() then blocks its thread while two callbacks serve the transfer: one drops
 * the body, the other polls the stop token. A failed transfer becomes a loadFailed error, unless a
 * stop was requested.
 */
#include "AuthenticationServices/CurlPageLoader.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "AuthenticationServices/WebAuthenticationNavigationError.hpp"

namespace authservices {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl treats a return value other than the number of bytes offered as a write error, so the
// full size is reported although nothing is kept.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

int abortWhenStopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// The page's address is left out: its query may carry a one-time code.
std::string originOf(const std::string& url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return "(invalid URL)";
    }
    return url.substr(0, url.find_first_of("/?#", schemeEnd + 3));
}

}  // namespace

CurlPageLoader::CurlPageLoader(std::chrono::milliseconds timeout) : timeout_(timeout) { initialiseCurlOnce(); }

PageResponse CurlPageLoader::load(const std::string& url, std::stop_token stop) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        throw WebAuthenticationNavigationError(WebAuthenticationNavigationError::Kind::loadFailed, 0,
                                               "could not create a transfer");
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discardBody);
    // libcurl calls the progress callback only when this is 0; without it a stop request would go
    // unnoticed during the transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &abortWhenStopped);
    // Points at this call's own parameter, which stays alive because curl_easy_perform() returns
    // before load() does.
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stop);

    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        // An abort by the callback also arrives here as an error. The empty response has status 0,
        // so the caller must check its token before reading it.
        if (stop.stop_requested()) {
            return {};
        }
        throw WebAuthenticationNavigationError(WebAuthenticationNavigationError::Kind::loadFailed, 0,
                                               std::string(curl_easy_strerror(result)) + " (" + originOf(url) + ")");
    }
    PageResponse response;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // The raw header, not CURLINFO_REDIRECT_URL: the callback URL has a
    // scheme libcurl does not speak, and the session resolves it itself.
    struct curl_header* location = nullptr;
    // Index 0 with request -1 asks for the first Location of the last response. The header belongs
    // to the handle, so its value is copied into the response before the handle is cleaned up.
    if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location) {
        response.location = location->value;
    }
    return response;
}

}  // namespace authservices
