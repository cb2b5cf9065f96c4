/*
 * Performs blocking HTTP exchanges with libcurl. send() takes an easy handle from the idle pool or
 * creates one, sets every option afresh, runs the transfer and returns the response that the two
 * callbacks filled in. A guard gives the handle back on return and on throw alike. The mutex
 * covers only the pool, so transfers run in parallel, each on its own handle.
 */
#include "Supabase/CurlHttpTransport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Supabase/Redaction.hpp"

namespace supabase {

namespace {

void initialiseCurlOnce() {
    // The flag is static, so several transports in one process still share a single global
    // initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may deliver a body in many pieces, so each is appended. Returning a number other than
// the bytes offered would make libcurl abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Called by libcurl once per header line, which is not null-terminated, hence the explicit length.
// "Content-Type: text/html\r\n" is stored as the pair "Content-Type" and "text/html". The blank
// line that closes the headers has no colon and is skipped. Repeated names stay as separate
// entries in arrival order.
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
    auto* headers = static_cast<HttpHeaders*>(target);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after 1xx): only the final response's headers count.
        headers->clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// Folds libcurl's many result codes into the few kinds callers tell apart. A code without a case
// here becomes other, and its text from libcurl still reaches the error detail.
TransportError::Kind classify(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransportError::Kind::cannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::Kind::timedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return TransportError::Kind::connectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return TransportError::Kind::tlsFailure;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TransportError::Kind::invalidRequest;
        default:
            return TransportError::Kind::other;
    }
}

// Owns the header list for one transfer. libcurl keeps only the pointer it is given, so this
// object must live until curl_easy_perform has returned.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        // A failed append returns null and leaves the old list intact, so list is overwritten only
        // on success and the destructor can still free it.
        if (!grown) {
            throw TransportError(TransportError::Kind::other, "out of memory building headers");
        }
        list = grown;
    }
};

}  // namespace

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

CurlHttpTransport::CurlHttpTransport(Options options) : options_(std::move(options)) { initialiseCurlOnce(); }

CurlHttpTransport::~CurlHttpTransport() {
    for (void* handle : idle_) {
        curl_easy_cleanup(static_cast<CURL*>(handle));
    }
}

// Takes the most recently returned handle. The lock ends before curl_easy_init, so creating a
// handle does not hold up other threads. The result is null when libcurl cannot create one, which
// send() checks.
void* CurlHttpTransport::acquireHandle() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            void* handle = idle_.back();
            idle_.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void CurlHttpTransport::releaseHandle(void* handle) {
    // Reset drops the options but keeps the handle's live connections.
    curl_easy_reset(static_cast<CURL*>(handle));
    {
        std::lock_guard lock(mutex_);
        // With maxIdleHandles at 8, a ninth handle coming back to a full pool is closed below,
        // together with its connections.
        if (idle_.size() < options_.maxIdleHandles) {
            idle_.push_back(handle);
            return;
        }
    }
    curl_easy_cleanup(static_cast<CURL*>(handle));
}

HttpResponse CurlHttpTransport::send(const HttpRequest& request) {
    // Built first because both throws below need it; error texts carry this redacted form rather
    // than the raw URL.
    const std::string where = request.method + " " + redaction::url(request.url);
    CURL* curl = static_cast<CURL*>(acquireHandle());
    if (!curl) {
        throw TransportError(TransportError::Kind::other, "could not create a transfer (" + where + ")");
    }
    // The deleter uses this transport, which must therefore outlive the call. Declared before the
    // header list, the guard is destroyed after it.
    std::unique_ptr<void, std::function<void(void*)>> handle(curl, [this](void* h) { releaseHandle(h); });

    HttpResponse response;
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        headers.add(name + ": " + value);
    }
    // libcurl would otherwise wait for "100 Continue" before larger bodies.
    headers.add("Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // With another scheme the transfer fails with CURLE_UNSUPPORTED_PROTOCOL, which classify()
    // reports as invalidRequest.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl would otherwise squash "/../" itself, sending the request to a
    // path other than the one built; callers refuse such segments before.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.caBundlePath) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caBundlePath->c_str());
    }
    // Keeps libcurl from using signals for timeouts, which does not work well in a process with
    // many threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads a timeout of 0 as no limit, so zero or negative values become 1 ms.
    auto total = std::max<long>(1, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total);
    // Connecting never gets more time than the whole exchange: a 30 s request with a 10 s connect
    // limit uses 10 s, a 3 s request uses 3 s.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min<long>(total, static_cast<long>(options_.connectTimeout.count())));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);

    // HEAD needs NOBODY, as libcurl would otherwise wait for a body that does not come.
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        // libcurl does not copy this data; request.body outlives the transfer. The explicit size
        // lets the body contain null bytes and lets an empty POST go out with length 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    CURLcode result = curl_easy_perform(curl);
    // Only a failed exchange throws. A 404 or 500 is still CURLE_OK and goes back to the caller as
    // a response.
    if (result != CURLE_OK) {
        throw TransportError(classify(result), std::string(curl_easy_strerror(result)) + " (" + where + ")");
    }
    // libcurl writes a long here, so the int field cannot be passed directly.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace supabase
