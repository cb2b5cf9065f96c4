#include "Supabase/StorageClient.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/PercentEncoding.hpp"
#include "Supabase/DecodingError.hpp"
#include "Supabase/JsonText.hpp"
#include "Supabase/StorageError.hpp"
#include "Supabase/URLCoding.hpp"

namespace supabase {

namespace {

// "a//b/" -> "a/b": the server addresses objects by the cleaned name.
std::string cleanedPath(const std::string& path) {
    std::string out;
    size_t start = 0;
    // Without a further slash, end is the text's size, so start becomes size + 1 and the loop
    // ends. Empty segments add nothing, so "/" and "" both give "".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out.push_back('/');
            out.append(path, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

// Meant for a name that forms one whole segment; an empty one counts too, as it would leave the
// address without a bucket.
bool isDotSegment(std::string_view segment) { return segment.empty() || segment == "." || segment == ".."; }

// A bucket name stays one segment however many times a server or proxy on the
// way percent-decodes it: "a/..", "a%2F..", "%2e%2e" and "%252F" would each
// reach another bucket or endpoint once decoded. Each decoding that changes
// the text shortens it, so the loop ends.
bool isOneSegment(std::string text) {
    while (true) {
        if (isDotSegment(text) || text.find('/') != std::string::npos) return false;
        auto decoded = foundation::percentDecode(text);
        if (!decoded || *decoded == text) return true;
        text = std::move(*decoded);
    }
}

// Compares whole segments: "a/../b" is caught, while "a/..b" and "v1.2/x" pass. Empty segments do
// not matter here because cleanedPath() drops them.
bool hasDotSegment(std::string_view path) {
    while (true) {
        const size_t end = path.find('/');
        const std::string_view segment = path.substr(0, end);
        if (segment == "." || segment == "..") return true;
        if (end == std::string_view::npos) return false;
        path.remove_prefix(end + 1);
    }
}

nlohmann::json parsed(const HttpResponse& response, const char* what) {
    if (response.status < 200 || response.status >= 300) {
        throw storageErrorFromResponse(response);
    }
    auto body = answerJson(response.body, std::string(what) + " response");
    if (!body.is_object()) {
        throw DecodingError(std::string(what) + " response is not a JSON object");
    }
    return body;
}

// The first key that holds a string wins, in the order given. No match gives "", so callers cannot
// tell a missing field from an empty one.
std::string stringField(const nlohmann::json& body, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = body.find(key);
        if (it != body.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

// The server answers the path as stored, which may hold characters a URL
// cannot carry as they are (spaces, quotes); the rest of the URL passes as is.
std::string encodeURI(const std::string& text) {
    return foundation::percentEncode(text, foundation::PercentEncodingSet::fragment);
}

}  // namespace

StorageFileApi::StorageFileApi(std::shared_ptr<const ServiceContext> context, std::string bucket)
    : context_(std::move(context)), bucket_(std::move(bucket)) {}

std::string StorageFileApi::objectPath(const std::string& path) const {
    // A "." or ".." segment, or a bucket name of more than one segment, would
    // make the URL address another endpoint (with the user's bearer token)
    // once a client or proxy resolves it.
    if (!isOneSegment(bucket_)) {
        throw StorageError(0, std::nullopt, "InvalidBucketName",
                           "The bucket name \"" + bucket_ + "\" is not a bucket name: it must be one path segment.");
    }
    if (hasDotSegment(path)) {
        throw StorageError(0, std::nullopt, "InvalidKey",
                           "The object path \"" + path + "\" has a \".\" or \"..\" segment.");
    }
    return foundation::percentEncode(bucket_, foundation::PercentEncodingSet::pathSegment) + "/" +
           foundation::percentEncode(cleanedPath(path), foundation::PercentEncodingSet::path);
}

FileUploadResponse StorageFileApi::upload(const std::string& path, std::span<const std::uint8_t> data,
                                          const FileOptions& options) const {
    HttpRequest request;
    request.method = "POST";
    request.url = context_->url("object/" + objectPath(path));
    // The explicit length keeps zero bytes in the data from cutting the body short.
    request.body.assign(reinterpret_cast<const char*>(data.data()), data.size());
    request.headers.emplace_back("Content-Type", options.contentType.value_or("application/octet-stream"));
    request.headers.emplace_back("cache-control", "max-age=" + options.cacheControl);
    request.headers.emplace_back("x-upsert", options.upsert ? "true" : "false");
    // No token is passed, so send() falls back to the context's bearer() or key.
    auto body = parsed(context_->send(std::move(request)), "upload");
    FileUploadResponse result;
    // Each field is looked up under two spellings. A missing id stays empty and does not fail the
    // upload, which the server has already accepted.
    result.id = stringField(body, {"Id", "id"});
    result.path = cleanedPath(path);
    result.fullPath = stringField(body, {"Key", "fullPath"});
    // Rebuilt from what was sent: bucket "avatars" and path "/u1//a.png" give "avatars/u1/a.png".
    if (result.fullPath.empty()) {
        result.fullPath = bucket_ + "/" + result.path;
    }
    return result;
}

std::string StorageFileApi::createSignedURL(const std::string& path, int expiresIn,
                                            std::optional<std::string> download) const {
    HttpRequest request;
    request.method = "POST";
    request.url = context_->url("object/sign/" + objectPath(path));
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = nlohmann::json{{"expiresIn", expiresIn}}.dump();
    auto body = parsed(context_->send(std::move(request)), "signed URL");
    std::string signedPath = stringField(body, {"signedURL", "signedUrl"});
    // Covers a missing key, a value that is not a string and an empty string; none of them leaves
    // an address to return.
    if (signedPath.empty()) {
        throw DecodingError("signed URL response has no \"signedURL\"");
    }
    std::string result = encodeURI(url::join(context_->baseURL, signedPath));
    if (download) {
        // Added after encodeURI() so that the file name is encoded once. A signed path that
        // already has a query continues with "&", otherwise "?" starts one; an empty name still
        // adds "download=".
        result += (result.find('?') == std::string::npos ? "?" : "&") + std::string("download=") +
                  foundation::percentEncode(*download, foundation::PercentEncodingSet::queryItem);
    }
    return result;
}

}  // namespace supabase
