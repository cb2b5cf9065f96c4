// What the session enforcer costs a caller that already has a valid session.
//
// Like with like: the process signs in anonymously against a local backend
// once, so the backend client holds a session good for an hour, and stores
// that session in the session store, as the framework does after a sign-in.
// Then:
//   - BM_ReadSessionFromTheStore reads that session straight from the
//     session store (the encrypted local store): what a caller would do
//     without the enforcer;
//   - BM_EnforceWithTheClientsValidSession asks the enforcer, with the
//     default credential manager, for a session: it queues the caller, finds
//     the client's session valid and hands it out;
//   - BM_ReadSessionFromTheClient reads the client's in-memory session, the
//     source the enforcer draws from.
// The enforcer's overhead is BM_EnforceWithTheClientsValidSession minus
// BM_ReadSessionFromTheClient: the enforcer does that read and its queueing
// is what it adds. The store read is slower than the enforcer (it decrypts
// the stored session), so enforce() minus the store read comes out negative
// and measures the store, not the enforcer.
//
// The last three pit the enforcer's queueing against the credential
// manager's resolution called directly, over a stub credential source.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Foundation/FileManager.hpp"
#include "Supabase/Session.hpp"
#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/common/SupabaseClientSlot.hpp"
#include "VeloraCloud/identity/CredentialManager.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"
#include "VeloraCloud/identity/VCSessionFromSession.hpp"
#include "VeloraCloudCore/SessionRecorder.hpp"
#include "tools/devbackend/Server.hpp"

namespace {

// A scratch folder for the stores, removed at exit.
class ScratchFileRoots {
public:
    ScratchFileRoots() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-sessions-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        foundation::FileManager::defaultManager().setBaseDirectory(path_);
    }
    ~ScratchFileRoots() {
        foundation::FileManager::defaultManager().reset();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

// The signed-in process: a client with a fresh session in its slot, and the
// same session in the session store.
struct SignedInProcess {
    SignedInProcess() {
        backend.start();
        client = std::make_shared<supabase::SupabaseClient>(backend.url(), backend.settings().anonKey);
        const auto session = client->auth().signInAnonymously();
        InjectedValues::supabaseClient().set(client);
        vccore::SessionRecorder::shared().setValue(vc::makeVCSession(session));
        if (vccore::SessionRecorder::shared().getValue() != vc::makeVCSession(session)) {
            throw std::runtime_error("the session store does not hold the session");
        }
    }
    ~SignedInProcess() { InjectedValues::supabaseClient().resetForTesting(); }

    ScratchFileRoots roots;
    devbackend::Server backend;
    std::shared_ptr<supabase::SupabaseClient> client;
};

SignedInProcess& signedIn() {
    static SignedInProcess process;
    return process;
}

void BM_ReadSessionFromTheStore(benchmark::State& state) {
    signedIn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vccore::SessionRecorder::shared().getValue());
    }
}
BENCHMARK(BM_ReadSessionFromTheStore)->Unit(benchmark::kMicrosecond);

void BM_EnforceWithTheClientsValidSession(benchmark::State& state) {
    signedIn();
    vc::SessionEnforcer enforcer(std::make_shared<vc::CredentialManager>());
    for (auto _ : state) {
        benchmark::DoNotOptimize(enforcer.enforce());
    }
}
BENCHMARK(BM_EnforceWithTheClientsValidSession)->Unit(benchmark::kMicrosecond);

void BM_ReadSessionFromTheClient(benchmark::State& state) {
    auto& client = *signedIn().client;
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.auth().currentSession());
    }
}
BENCHMARK(BM_ReadSessionFromTheClient)->Unit(benchmark::kMicrosecond);

std::shared_ptr<vc::CredentialManager> credentialManagerWithAValidSession() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    supabase::Session session;
    session.accessToken = "header.payload.signature";
    session.refreshToken = "refresh";
    session.expiresAt = now + 3600;
    return std::make_shared<vc::CredentialManager>(vc::CredentialManager::Operations{
        .readSessionFromLocalStore = [] { return std::optional<vccore::VCSession>(); },
        .writeSessionToLocalStore = [](const vccore::VCSession&) {},
        .setSession = [](const vccore::VCSession& s) { return s; },
        .refreshSession = [](const vccore::VCSession& s) { return s; },
        .getNativeSession = [session] { return std::optional<supabase::Session>(session); },
    });
}

void BM_ResolveSessionDirectly(benchmark::State& state) {
    auto manager = credentialManagerWithAValidSession();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->resolveSession());
    }
}
BENCHMARK(BM_ResolveSessionDirectly);

void BM_EnforceWithAValidSession(benchmark::State& state) {
    vc::SessionEnforcer enforcer(credentialManagerWithAValidSession());
    for (auto _ : state) {
        benchmark::DoNotOptimize(enforcer.enforce());
    }
}
BENCHMARK(BM_EnforceWithAValidSession);

// Several callers at once: each waits for its turn.
void BM_EnforceFromConcurrentCallers(benchmark::State& state) {
    static vc::SessionEnforcer* enforcer = new vc::SessionEnforcer(credentialManagerWithAValidSession());
    for (auto _ : state) {
        benchmark::DoNotOptimize(enforcer->enforce());
    }
}
BENCHMARK(BM_EnforceFromConcurrentCallers)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
