#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/UUID.hpp"
#include "Supabase/SupabaseClient.hpp"

namespace vc {

// A record the device upsert sends: its JSON form and the text form its log
// line shows. Neither may carry a secret.
class UpsertPayload {
public:
    virtual ~UpsertPayload() = default;
    virtual nlohmann::json encoded() const = 0;
    virtual std::string description() const = 0;
};

// The parameters of the device-upsert procedure: {"payload": <the record>}.
struct SupabasePayloadModel {
    const UpsertPayload& payload;

    nlohmann::json encoded() const { return {{"payload", payload.encoded()}}; }
    // "SupabasePayloadModel(payload: <the record's text form>)".
    std::string description() const { return "SupabasePayloadModel(payload: " + payload.description() + ")"; }
};

// The debug overlay's view of the client's session.
class Debug_SessionStatus {
public:
    enum class Kind { expiredSession, hasSession, error, noSession };

    static Debug_SessionStatus expiredSession(supabase::Session session) {
        return Debug_SessionStatus(Kind::expiredSession, std::move(session));
    }
    static Debug_SessionStatus hasSession(supabase::Session session) {
        return Debug_SessionStatus(Kind::hasSession, std::move(session));
    }
    static Debug_SessionStatus error() { return Debug_SessionStatus(Kind::error); }
    static Debug_SessionStatus noSession() { return Debug_SessionStatus(Kind::noSession); }

    Kind kind() const { return kind_; }
    // The client's session for expiredSession and hasSession; none otherwise.
    const std::optional<supabase::Session>& session() const { return session_; }

private:
    explicit Debug_SessionStatus(Kind kind, std::optional<supabase::Session> session = std::nullopt)
        : kind_(kind), session_(std::move(session)) {}

    Kind kind_;
    std::optional<supabase::Session> session_;
};

// Signs a new installation in anonymously, with the user metadata "device_id"
// (lower case), "platform" and "device_language". Throws
// InternalError::noClient / noInternetConnection, or the client's error.
supabase::Session signInAnonymously(const std::shared_ptr<supabase::SupabaseClient>& client,
                                    const foundation::UUID& deviceID, const std::string& platform,
                                    const std::string& deviceLanguage);

// Sends the installation, device and attribution record to the backend's
// "handle_device_installations_upsertion" procedure. Needs a client session
// with at least 30 seconds left (InternalError::sessionFailure otherwise,
// without contacting the backend); throws noClient / noInternetConnection, or
// the procedure's error unchanged.
void upsertInstallation(const std::shared_ptr<supabase::SupabaseClient>& client, const UpsertPayload& value);

// Deletes the signed-in user's account through "handle_user_deletion".
// Throws noClient / noInternetConnection, or the procedure's error unchanged.
void deleteUser(const std::shared_ptr<supabase::SupabaseClient>& client);

// The client's session as it stands, for the debug overlay: expired when
// fewer than 30 seconds are left. Never fails; works offline.
Debug_SessionStatus debug_getSessionStatus(const std::shared_ptr<supabase::SupabaseClient>& client);

}  // namespace vc
