/*
 * Checks that the event name builders join a fixed prefix and their arguments with underscores and
 * leave the arguments unchanged, so "Already Used" keeps its space.
 */
#include "VelModels/Strings.hpp"

#include <gtest/gtest.h>

namespace {

namespace String = velmodels::String;

TEST(StringsTest, BuiltEventNamesJoinTheirParts) {
    EXPECT_EQ(String::setSessionAPI(400, "refresh_token_already_used", "Already Used"),
              "supabase_set_session_api_400_refresh_token_already_used_Already Used");
    EXPECT_EQ(String::supabasePKCE("bad_code_verifier", "invalid_grant", "Bad verifier"),
              "supabase_pkce_bad_code_verifier_invalid_grant_Bad verifier");
    EXPECT_STREQ(String::featureId, "featureId");
}

}  // namespace
