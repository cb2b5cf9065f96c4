// A session request through the enforcer (queueing, turn-taking, failure
// reporting) against the credential manager's resolution called directly,
// both with a client session that is good for an hour, so the difference is
// what the enforcer adds to every request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "Supabase/Session.hpp"
#include "VeloraCloud/identity/CredentialManager.hpp"
#include "VeloraCloud/identity/SessionEnforcer.hpp"

namespace {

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
