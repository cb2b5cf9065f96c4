/*
 * Pins the text forms and equality of the facade's Provider and InternalError values. These tests
 * use the values directly and need neither the shared facade nor a fixture.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace {

using vc::VeloraCloud;
using Provider = VeloraCloud::Provider;
using InternalError = VeloraCloud::InternalError;

TEST(ProviderTest, ParsesOnlyTheExactRawTexts) {
    struct Case {
        const char* text;
        std::optional<Provider> expected;
    };
    // Raw texts are compared exactly, without trimming or case folding: "Apple" and " apple" are
    // both rejected with nullopt.
    for (const Case& c : {Case{"apple", Provider::apple}, Case{"google", Provider::google}, Case{"Apple", std::nullopt},
                          Case{"GOOGLE", std::nullopt}, Case{" apple", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(Provider::fromRawValue(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(Provider(Provider::google).rawValue(), "google");
    // Adding apple twice must leave one entry, which requires the hash to agree with equality.
    std::unordered_set<Provider> set{Provider::apple, Provider::apple, Provider::google};
    EXPECT_EQ(set.size(), 2u);
}

TEST(InternalErrorTest, CasesKeepTheirOrderAndProvider) {
    const auto linked = InternalError::alreadylinkedFailure(Provider::apple);
    EXPECT_EQ(linked.kind(), InternalError::Kind::alreadylinkedFailure);
    EXPECT_EQ(linked.provider(), Provider::apple);
    EXPECT_EQ(linked.description(), "alreadylinkedFailure(apple)");
    // The provider is part of the error's identity: the same kind with another provider is a
    // different error.
    EXPECT_NE(linked, InternalError::alreadylinkedFailure(Provider::google));
    // Cases that carry no provider answer nullopt.
    EXPECT_EQ(InternalError::noClient().provider(), std::nullopt);
    EXPECT_EQ(InternalError::noExistingSession().description(), "noExistingSession");
    EXPECT_EQ(InternalError::noInternetConnection().localizedDescription(),
              "The operation couldn\u2019t be completed. (VeloraCloud.VeloraCloud.InternalError error 4.)");
}

}  // namespace
