#pragma once

namespace foundation {

// Held around every call into OpenSSL. OpenSSL frees its tables from an exit
// handler, while background tasks may still draw random bytes or seal a
// value as the process exits. The first use registers an exit handler of
// our own after OpenSSL's, so it runs first: it waits for the OpenSSL work
// under way, and work that starts later waits until the process is gone.
class OpenSSLUse {
public:
    OpenSSLUse();
    ~OpenSSLUse();
    OpenSSLUse(const OpenSSLUse&) = delete;
    OpenSSLUse& operator=(const OpenSSLUse&) = delete;
};

}  // namespace foundation
