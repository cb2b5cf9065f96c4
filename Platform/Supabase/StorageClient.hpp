#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Supabase/ServiceContext.hpp"

namespace supabase {

struct FileOptions {
    // Seconds, sent as "max-age=<value>".
    std::string cacheControl = "3600";
    // Null: "application/octet-stream".
    std::optional<std::string> contentType;
    // Replace an existing object at the path instead of refusing.
    bool upsert = false;
};

struct FileUploadResponse {
    std::string id;
    std::string path;      // within the bucket
    std::string fullPath;  // "<bucket>/<path>"
};

// The objects of one bucket.
class StorageFileApi {
public:
    StorageFileApi(std::shared_ptr<const ServiceContext> context, std::string bucket);

    // Throws StorageError on a refusal. A path with a "." or ".." segment
    // (or an empty bucket name, or "." or "..") is refused before any request,
    // with HTTP status 0 and the error "InvalidKey" ("InvalidBucketName").
    FileUploadResponse upload(const std::string& path, std::span<const std::uint8_t> data,
                              const FileOptions& options = {}) const;
    // A URL anyone can GET for `expiresIn` seconds. `download` asks for a
    // download response (with that file name when not empty). Paths are
    // refused as by upload().
    std::string createSignedURL(const std::string& path, int expiresIn,
                                std::optional<std::string> download = std::nullopt) const;

private:
    std::string objectPath(const std::string& path) const;

    std::shared_ptr<const ServiceContext> context_;
    std::string bucket_;
};

// The storage interface (/storage/v1).
class StorageClient {
public:
    explicit StorageClient(std::shared_ptr<const ServiceContext> context) : context_(std::move(context)) {}

    StorageFileApi from(const std::string& bucket) const { return StorageFileApi(context_, bucket); }

private:
    std::shared_ptr<const ServiceContext> context_;
};

}  // namespace supabase
