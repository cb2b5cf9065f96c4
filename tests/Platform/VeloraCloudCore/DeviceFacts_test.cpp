/*
 * Checks small facts about the device and the text forms of a few core types: the language taken
 * from the locale variables, the platform's type and names, the parsing of organization types, and
 * the descriptions of two errors. The tests are independent of each other, and only the language
 * test changes process state, through environment variables.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "VeloraCloudCore/AnonymousSignInManagingError.hpp"
#include "VeloraCloudCore/DeviceLanguage.hpp"
#include "VeloraCloudCore/OrganizationTypeJWT.hpp"
#include "VeloraCloudCore/SessionRefreshRateLimited.hpp"
#include "VeloraCloudCore/VelOSType.hpp"

namespace {

using namespace vccore;

TEST(DeviceLanguageTest, TakesTheFirstLocaleVariableThatNamesALanguage) {
    // The four variables stand in their order of precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
    // Null means unset.
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // Territory, encoding and modifier are cut off and the rest is lowercased. In "C:x1:nb_NO" the
    // first two entries name no language, so the third gives "nb" and LANG is not used. Empty
    // values are passed over, but "C" in LC_ALL settles the answer as "en" even though LANG says
    // "de_DE".
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, "de_CH.UTF-8", "de"},
        {nullptr, nullptr, nullptr, "FR", "fr"},
        {nullptr, nullptr, nullptr, "gsw_CH@euro", "gsw"},
        {nullptr, nullptr, "it_IT", "de_DE", "it"},
        {nullptr, "pt_BR.UTF-8", "it_IT", "de_DE", "pt"},
        {"sv:en", "pt_BR", nullptr, nullptr, "sv"},
        {"C:x1:nb_NO", nullptr, nullptr, "de_DE", "nb"},
        {"", "", "", "es_ES", "es"},
        {nullptr, "C", nullptr, "de_DE", "en"},
        {nullptr, nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    auto put = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    // Each row sets or unsets all four variables, so nothing carries over from the row before, and
    // the last row leaves them all unset.
    for (const auto& c : cases) {
        put("LANGUAGE", c.language);
        put("LC_ALL", c.all);
        put("LC_MESSAGES", c.messages);
        put("LANG", c.lang);
        EXPECT_EQ(getDeviceLanguage(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(VelOSTypeTest, TheThirdCaseIsThisPlatformWithItsMachineName) {
    // Pins the numeric value as well as the name: counted from zero, the third case is 2.
    EXPECT_EQ(static_cast<int>(currentOSType), 2);
    EXPECT_EQ(description(currentOSType), "linux");
    EXPECT_NE(deviceCode(currentOSType), "unknown");
    // A device code is available only for the platform the code runs on, so asking for iOS here
    // gives "unknown".
    EXPECT_EQ(deviceCode(VelOSType::iOS), "unknown");
    EXPECT_NE(getOSVersion(), "unknown");
}

TEST(OrganizationTypeJWTTest, CasesAreChosenByTheirExactText) {
    EXPECT_EQ(organizationTypeJWT("business"), OrganizationTypeJWT::business);
    EXPECT_EQ(organizationTypeJWT("education"), OrganizationTypeJWT::education);
    EXPECT_EQ(organizationTypeJWT("anonymous"), OrganizationTypeJWT::anonymous);
    // Matching is case-sensitive, and unknown text gives no value instead of a default case.
    EXPECT_EQ(organizationTypeJWT("Business"), std::nullopt);
    EXPECT_EQ(rawValue(OrganizationTypeJWT::personal), "personal");
}

TEST(CoreErrorsTest, TheSignInErrorCarriesTheFailedSignInsError) {
    EXPECT_EQ(AnonymousSignInManagingError::noDeviceID().description(), "AnonymousSignInManagingError.noDeviceID");
    // The cause is kept as an exception pointer. The description embeds the full text of that
    // error, while localizedDescription passes on just its message.
    const auto failed = AnonymousSignInManagingError::signInFailed(std::make_exception_ptr(
        foundation::NSError("NSURLErrorDomain", -1009, "The Internet connection appears to be offline.")));
    EXPECT_EQ(failed.kind(), AnonymousSignInManagingError::Kind::signInFailed);
    EXPECT_EQ(failed.description(),
              "AnonymousSignInManagingError.signInFailed(Error Domain=NSURLErrorDomain Code=-1009 \"The Internet "
              "connection appears to be offline.\")");
    EXPECT_EQ(failed.localizedDescription(), "The Internet connection appears to be offline.");
    // Rethrowing the stored pointer yields the original type, so callers can still catch the cause
    // as an NSError.
    EXPECT_THROW(std::rethrow_exception(failed.underlyingError()), foundation::NSError);
    EXPECT_EQ(SessionRefreshRateLimited().description(), "SessionRefreshRateLimited()");
}

}  // namespace
