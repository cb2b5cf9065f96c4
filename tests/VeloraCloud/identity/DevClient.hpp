/*
 * Builds a Supabase client whose auth clock reads a shared atomic, so a test can move token time
 * without waiting.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "Supabase/SupabaseClient.hpp"
#include "VeloraCloud/identity/SupabaseClientSetup.hpp"
#include "support/DevBackend.hpp"

namespace identitytest {

// A client of the local backend (without a listener) whose clock the test
// sets: the system clock until pinned.
struct DevClient {
    explicit DevClient(const vctest::DevBackend& backend) {
        auto options = vc::SupabaseClientSetup::clientOptions();
        // Captures its own shared_ptr copy, so the clock stays valid if the client outlives this
        // struct. Zero stands for unpinned, so pinClock(0) returns to system time.
        options.auth.now = [pinned = pinned] {
            auto value = pinned->load();
            if (value != 0) return value;
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
        };
        client = std::make_shared<supabase::SupabaseClient>(backend.url(), backend.anonKey(), options);
    }

    void pinClock(std::int64_t secondsSince1970) { pinned->store(secondsSince1970); }

    // Declared with an initializer, so it exists before the constructor body captures it.
    std::shared_ptr<std::atomic<std::int64_t>> pinned = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<supabase::SupabaseClient> client;
};

}  // namespace identitytest
