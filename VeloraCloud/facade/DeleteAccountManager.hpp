#pragma once

#include <functional>

namespace vc {

// Deletes the signed-in user's account at the backend.
class DeleteAccountManaging {
public:
    virtual ~DeleteAccountManaging() = default;
    virtual void deleteAccount() const = 0;
};

class DeleteAccountManager final : public DeleteAccountManaging {
public:
    using DeleteAccount = std::function<void()>;

    // Empty: the deletion procedure on the client in the supabaseClient slot,
    // read when it runs (throws InternalError::noClient / noInternetConnection
    // or the backend's failure).
    explicit DeleteAccountManager(DeleteAccount deleteAccount = {});

    void deleteAccount() const override { deleteAccount_(); }

private:
    DeleteAccount deleteAccount_;
};

}  // namespace vc
