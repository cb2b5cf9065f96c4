#include "Foundation/OpenSSLUse.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <openssl/crypto.h>

namespace foundation {

namespace {

struct ExitGate {
    std::mutex mutex;
    std::condition_variable idle;
    std::condition_variable never;
    int active = 0;
    bool closed = false;
};

ExitGate* exitGate = nullptr;

ExitGate& gate() {
    static ExitGate& shared = *[] {
        // Makes OpenSSL register its exit handler now, before ours. (A call
        // without options returns at once and registers nothing.)
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        exitGate = new ExitGate();
        std::atexit([] {
            std::unique_lock lock(exitGate->mutex);
            exitGate->closed = true;
            exitGate->idle.wait(lock, [] { return exitGate->active == 0; });
        });
        return exitGate;
    }();
    return shared;
}

}  // namespace

OpenSSLUse::OpenSSLUse() {
    ExitGate& g = gate();
    std::unique_lock lock(g.mutex);
    // The process is exiting: this thread is stopped with it.
    g.never.wait(lock, [&] { return !g.closed; });
    ++g.active;
}

OpenSSLUse::~OpenSSLUse() {
    ExitGate& g = gate();
    std::lock_guard lock(g.mutex);
    if (--g.active == 0) {
        g.idle.notify_all();
    }
}

}  // namespace foundation
