/*
 * Sets up access to one backend project: the constructor checks the URL and key, then gives auth,
 * REST and storage a ServiceContext each, all with the same transport, logger and timeout. Auth is
 * created first because the REST and storage contexts carry a bearer callback that asks it for the
 * current access token. Table and procedure calls build a PostgrestClient on demand over the one
 * shared REST context.
 */
#include "Supabase/SupabaseClient.hpp"

#include "Foundation/URL.hpp"
#include "Supabase/CurlHttpTransport.hpp"
#include "Supabase/DecodingError.hpp"
#include "Supabase/URLCoding.hpp"

namespace supabase {

namespace {

constexpr const char* clientInfo = "velora-supabase-cpp/0.1.0";

std::string validatedBaseURL(const std::string& text) {
    auto parsed = foundation::URL::parse(text);
    if (!parsed || !(parsed->hasScheme("http") || parsed->hasScheme("https")) || parsed->host().empty() ||
        parsed->percentEncodedQuery() || parsed->percentEncodedFragment()) {
        throw ConfigurationError("the backend URL must be an http(s) URL without query or fragment");
    }
    return url::join(text, "");
}

}  // namespace

SupabaseClient::SupabaseClient(const std::string& supabaseURL, const std::string& supabaseKey,
                               SupabaseClientOptions options)
    : baseURL_(validatedBaseURL(supabaseURL)), options_(std::move(options)) {
    if (supabaseKey.empty()) {
        throw ConfigurationError("the backend key is empty");
    }
    auto transport = options_.global.transport ? options_.global.transport : std::make_shared<CurlHttpTransport>();
    HttpHeaders headers;
    for (const auto& [name, value] : options_.global.headers) {
        setHeader(headers, name, value);
    }
    setHeader(headers, "X-Client-Info", clientInfo);

    // Each call copies the headers, so the API version header added for auth below does not reach
    // REST or storage. The lambda captures locals by reference and must not outlive the
    // constructor.
    auto context = [&](const char* path, const char* system) {
        ServiceContext c;
        c.baseURL = url::join(baseURL_, path);
        c.apiKey = supabaseKey;
        c.defaultHeaders = headers;
        c.transport = transport;
        c.logger = options_.global.logger;
        c.timeout = options_.global.requestTimeout;
        c.system = system;
        return c;
    };

    ServiceContext authContext = context("auth/v1", "auth");
    setHeader(authContext.defaultHeaders, "X-Supabase-Api-Version", "2024-01-01");
    auth_.reset(new AuthClient(std::make_shared<const ServiceContext>(std::move(authContext)),
                               options_.auth.redirectToURL, options_.auth.now));

    // The callback holds auth weakly, so a context still in use elsewhere does not keep the auth
    // client alive. Once auth is gone, or has no token to give, the callback returns the key.
    std::weak_ptr<AuthClient> weakAuth = auth_;
    auto bearer = [weakAuth, key = supabaseKey] {
        auto auth = weakAuth.lock();
        auto token = auth ? auth->accessTokenForRequests() : std::nullopt;
        return token.value_or(key);
    };
    ServiceContext restContext = context("rest/v1", "rest");
    restContext.bearer = bearer;
    rest_ = std::make_shared<const ServiceContext>(std::move(restContext));
    ServiceContext storageContext = context("storage/v1", "storage");
    storageContext.bearer = bearer;
    storage_ = std::make_unique<StorageClient>(std::make_shared<const ServiceContext>(std::move(storageContext)));
}

SupabaseClient::~SupabaseClient() = default;

PostgrestClient SupabaseClient::schema(const std::string& name) const { return PostgrestClient(rest_, name); }

PostgrestQueryBuilder SupabaseClient::from(const std::string& table) const {
    return PostgrestClient(rest_, options_.db.schema).from(table);
}

PostgrestFilterBuilder SupabaseClient::rpc(const std::string& function, const nlohmann::json& params) const {
    return PostgrestClient(rest_, options_.db.schema).rpc(function, params);
}

}  // namespace supabase
