#pragma once

namespace vccoreapi {

// Gives the installation a backend identity when it has none. Blocking;
// callable from any thread.
class AnonymousSignInManaging {
public:
    virtual ~AnonymousSignInManaging() = default;
    // Returns once a session is stored (one that was already there, or a new
    // anonymous one); throws when none could be obtained.
    virtual void signIn() = 0;
};

}  // namespace vccoreapi
