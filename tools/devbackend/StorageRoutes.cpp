/*
 * Stores, signs and serves objects kept in one database table keyed by bucket and path. Uploading
 * and signing need a signed-in caller and go through the same folder ownership check; fetching
 * needs no caller, because the token made at signing carries the permission. That token names one
 * bucket and path and has an expiry, and the fetch accepts it only for that same object. Refusals
 * are thrown as HttpFailure, so a handler stops at the first failed check. The schema must exist
 * before a route is used.
 */
#include "tools/devbackend/StorageRoutes.hpp"

#include "tools/devbackend/Accounts.hpp"
#include "tools/devbackend/Crypto.hpp"

namespace devbackend {

namespace {

// The first group is the bucket, which cannot hold a slash; the second takes the rest, slashes
// included. This also matches a signing path, reading "sign" as the bucket.
const std::string kObject = "/storage/v1/object/([^/]+)/(.+)";
const std::string kSigned = "/storage/v1/object/sign/([^/]+)/(.+)";

// Rejects an empty key, a leading slash, a double slash and any segment that is exactly "." or
// "..". So "a/../b" fails on its second segment, while "a/..b" and "a/" pass.
void requireValidKey(const std::string& path) {
    bool bad = path.empty() || path.front() == '/' || path.find("//") != std::string::npos;
    // start may equal the size after a trailing slash; substr then yields an empty last segment
    // instead of throwing.
    for (std::size_t start = 0; !bad && start <= path.size();) {
        auto end = path.find('/', start);
        auto segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bad = segment == "." || segment == "..";
        // Must come before the step below: npos + 1 wraps to 0 and the scan would start over.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (bad) throw HttpFailure{400, "InvalidKey", "Invalid key: " + path, "Invalid Input"};
}

// Storage checks the bearer's signature and expiry itself; sessions do not
// matter to it.
Caller storageCaller(Context& ctx, const httplib::Request& req) {
    auto token = bearerToken(req);
    if (!token) throw HttpFailure{403, "InvalidJWT", "headers must have required property 'authorization'", "Unauthorized"};
    // The anonymous key identifies no user, so it is turned away before verification, with the
    // policy error and not a token error.
    if (*token == ctx.settings.anonKey) {
        throw HttpFailure{403, "AccessDenied", "new row violates row-level security policy", "Unauthorized"};
    }
    jwt::Verdict verdict;
    auto caller = Accounts::verifyUserToken(ctx, *token, verdict);
    if (caller) return *caller;
    switch (verdict) {
    case jwt::Verdict::expired:
        throw HttpFailure{403, "InvalidJWT", "\"exp\" claim timestamp check failed", "Unauthorized"};
    case jwt::Verdict::badSignature:
        throw HttpFailure{403, "InvalidJWT", "signature verification failed", "Unauthorized"};
    // Also reached when the verdict is valid but no caller came back.
    default:
        throw HttpFailure{403, "InvalidJWT", "jwt malformed", "Unauthorized"};
    }
}

// The usual storage policy of the hosted backend: an object whose first
// folder is named by a user id is that user's alone. Other paths stay open to
// every signed-in caller.
void requireFolderOwner(const Caller& caller, const std::string& path) {
    auto slash = path.find('/');
    if (slash == std::string::npos) return;
    auto folder = path.substr(0, slash);
    if (crypto::isUuid(folder) && folder != caller.userId) {
        throw HttpFailure{403, "AccessDenied", "new row violates row-level security policy", "Unauthorized"};
    }
}

// POST and PUT share this; put makes overwriting unconditional, while POST overwrites only with
// the x-upsert header set to "true". The key and ownership checks run before the body is looked
// at.
void upload(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::smatch& m, bool put) {
    auto caller = storageCaller(ctx, req);
    auto bucket = m[1].str();
    auto path = m[2].str();
    requireValidKey(path);
    requireFolderOwner(caller, path);

    std::string bytes = req.body;
    auto contentType = req.get_header_value("Content-Type");
    auto cacheControl = req.get_header_value("Cache-Control");
    if (req.is_multipart_form_data()) {
        const httplib::MultipartFormData* file = nullptr;
        for (const auto& [name, part] : req.files) {
            // Only a part with a filename counts as the file, and the first one found wins. A
            // plain cacheControl field of "3600" becomes "max-age=3600", replacing the request
            // header's value.
            if (!part.filename.empty() && !file) file = &part;
            if (name == "cacheControl" && part.filename.empty()) cacheControl = "max-age=" + part.content;
        }
        if (!file) throw HttpFailure{400, "InvalidRequest", "No file part in the form", "Bad Request"};
        bytes = file->content;
        contentType = file->content_type;
    }
    if (contentType.empty()) contentType = "application/octet-stream";
    if (cacheControl.empty()) cacheControl = "no-cache";
    // Measured on the extracted file, not the whole form; an object of exactly the maximum size is
    // accepted.
    if (bytes.size() > ctx.settings.maxObjectBytes) {
        throw HttpFailure{413, "EntityTooLarge", "The object exceeded the maximum allowed size", "Payload too large"};
    }
    bool upsert = put || req.get_header_value("x-upsert") == "true";

    auto now = ctx.clock.now();
    // The lookup and the write share one transaction, so the duplicate check and the id belong to
    // the row being written.
    Database::Transaction tx(ctx.db);
    auto existing = tx.queryOne("SELECT id FROM objects WHERE bucket = ? AND path = ?", {bucket, path});
    if (existing && !upsert) {
        throw HttpFailure{409, "KeyAlreadyExists", "The resource already exists", "Duplicate"};
    }
    auto id = existing ? text((*existing)[0]) : crypto::uuid();
    // On conflict the update leaves id and created_at out, so an overwritten object keeps both,
    // while its owner becomes the latest uploader. The etag is the first 32 hex digits of the
    // content's SHA-256, stored with its quotes.
    tx.exec("INSERT INTO objects(bucket, path, id, data, content_type, cache_control, etag, owner, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(bucket, path) DO UPDATE SET"
            " data = excluded.data, content_type = excluded.content_type, cache_control = excluded.cache_control,"
            " etag = excluded.etag, owner = excluded.owner, updated_at = excluded.updated_at",
            {bucket, path, id, Blob{bytes}, contentType, cacheControl, "\"" + crypto::sha256Hex(bytes).substr(0, 32) + "\"",
             caller.userId, now, now});
    tx.commit();
    sendJson(res, 200, {{"Id", id}, {"Key", bucket + "/" + path}});
}

// Makes a time-limited link to an object that already exists; the lookup's transaction ends before
// the token is made.
void sign(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
    auto caller = storageCaller(ctx, req);
    auto bucket = m[1].str();
    auto path = m[2].str();
    requireFolderOwner(caller, path);
    auto body = parseJsonBody(req, Family::storage);
    // A missing field becomes null, which fails the integer test like a string or a fraction does.
    auto expiresIn = body.value("expiresIn", nlohmann::json());
    if (!expiresIn.is_number_integer() || expiresIn.get<std::int64_t>() < 1) {
        throw HttpFailure{400, "InvalidRequest", "body/expiresIn must be >= 1", "Bad Request"};
    }
    {
        Database::Transaction tx(ctx.db);
        if (!tx.queryOne("SELECT 1 FROM objects WHERE bucket = ? AND path = ?", {bucket, path})) {
            throw HttpFailure{404, "NoSuchKey", "Object not found", "not_found"};
        }
    }
    auto now = ctx.clock.now();
    // With now at 1000 and expiresIn at 60, exp is 1060. The url claim must keep the bucket/path
    // form that fetchSigned compares.
    auto token = jwt::signHs256({{"url", bucket + "/" + path}, {"iat", now}, {"exp", now + expiresIn.get<std::int64_t>()}},
                                ctx.settings.jwtSecret);
    sendJson(res, 200, {{"signedURL", "/object/sign/" + bucket + "/" + path + "?token=" + token}});
}

void fetchSigned(Context& ctx, const httplib::Request& req, httplib::Response& res, const std::smatch& m) {
    auto bucket = m[1].str();
    auto path = m[2].str();
    auto token = req.get_param_value("token");
    if (token.empty()) throw HttpFailure{400, "InvalidJWT", "querystring must have required property 'token'", "InvalidJWT"};
    auto result = jwt::verifyHs256(token, ctx.settings.jwtSecret, ctx.clock.now());
    switch (result.verdict) {
    case jwt::Verdict::expired: throw HttpFailure{400, "InvalidJWT", "jwt expired", "InvalidJWT"};
    case jwt::Verdict::badSignature: throw HttpFailure{400, "InvalidJWT", "invalid signature", "InvalidJWT"};
    case jwt::Verdict::malformed: throw HttpFailure{400, "InvalidJWT", "jwt malformed", "InvalidJWT"};
    case jwt::Verdict::valid: break;
    }
    // A missing claim reads as an empty string, which can never match since the right side always
    // contains a slash.
    if (result.claims.value("url", "") != bucket + "/" + path) {
        throw HttpFailure{400, "InvalidSignature", "The url do not match the signature", "InvalidSignature"};
    }
    Database::Transaction tx(ctx.db);
    auto object = tx.queryOne("SELECT data, content_type, cache_control, etag FROM objects WHERE bucket = ? AND path = ?",
                              {bucket, path});
    if (!object) throw HttpFailure{404, "NoSuchKey", "Object not found", "not_found"};
    auto& o = *object;
    res.status = 200;
    res.set_header("Cache-Control", text(o[2]));
    res.set_header("ETag", text(o[3]));
    if (req.has_param("download")) {
        auto name = req.get_param_value("download");
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path becomes the
        // name; "a/b.png" gives "b.png".
        if (name.empty()) name = path.substr(path.rfind('/') + 1);
        res.set_header("Content-Disposition", "attachment; filename=\"" + urlEncode(name) + "\"");
    }
    res.set_content(text(o[0]), text(o[1]));
}

}  // namespace

// The upsert in upload relies on this primary key as its conflict target. An existing table is
// left as it is, so a column added here does not reach older databases.
void StorageRoutes::createSchema(Database::Transaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS objects(bucket TEXT NOT NULL, path TEXT NOT NULL, id TEXT NOT NULL,"
            " data BLOB NOT NULL, content_type TEXT NOT NULL, cache_control TEXT NOT NULL, etag TEXT NOT NULL,"
            " owner TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY(bucket, path))");
}

// The handlers hold ctx by reference, so it must outlive the router. The signing routes are added
// ahead of the general ones, whose pattern matches their paths too.
void StorageRoutes::add(Router& router, Context& ctx) {
    RouteOptions storage{false, false};
    RouteOptions uploads{false, true};
    router.add("POST", kSigned, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { sign(ctx, req, res, m); }, storage);
    router.add("GET", kSigned, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { fetchSigned(ctx, req, res, m); }, storage);
    router.add("POST", kObject, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { upload(ctx, req, res, m, false); }, uploads);
    router.add("PUT", kObject, [&ctx](const httplib::Request& req, httplib::Response& res, const std::smatch& m) { upload(ctx, req, res, m, true); }, uploads);
}

}  // namespace devbackend
