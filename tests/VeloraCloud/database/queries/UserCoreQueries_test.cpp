/*
 * Runs the one-shot user-core queries against stored rows and checks which row each picks, what it
 * falls back to, and what it does when reading fails. A typical test upserts rows through the
 * shared database object, signs a user in where the query depends on the session, and compares the
 * returned ids. Upserts merge into existing rows, so tests that loop over cases delete the earlier
 * rows first. Callbacks that supply an id are counted where it matters whether they are called at
 * all.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/UUID.hpp"
#include "UserCoreQueriesFixture.hpp"
#include "VeloraCloud/facade/VeloraCloud.hpp"

namespace {

using uikit::UIUserInterfaceStyle;
using VelUserCore::Theme;

class UserCoreQueriesTest : public vctest::UserCoreQueriesFixture {};

// Reduces an optional row to an optional id, so that "no row" and "the wrong row" are both visible
// in one comparison.
std::optional<std::string> idOf(const auto& row) {
    return row ? std::optional<std::string>(row->id) : std::nullopt;
}

// A theme id in the user's profile decides alone, even when no theme carries it. The interface
// style is consulted only when the profile has no theme id.
TEST_F(UserCoreQueriesTest, CurrentThemeByUserThemeIdOrByInterfaceStyle) {
    struct Case {
        const char* name;
        std::optional<std::string> userThemeId;
        std::vector<Theme> themes;
        UIUserInterfaceStyle style;
        std::optional<std::string> expected;
    };
    // In the third case t0 has no name and is passed over, and "LIGHT" matches light without
    // regard to case, so t1 is found before t2. For the unspecified style the name looked for is
    // "system", so neither the light nor the dark theme will do.
    const std::vector<Case> cases = {
        {"an unmatched theme id gives none even with a light theme", "t-missing",
         {theme("t1", "light"), theme("t2", "dark")}, UIUserInterfaceStyle::light, std::nullopt},
        {"the theme id wins over the style", "t2", {theme("t1", "light"), theme("t2", "dark")},
         UIUserInterfaceStyle::light, "t2"},
        {"no id: the first name matching the style in any case", std::nullopt,
         {theme("t0", std::nullopt), theme("t1", "LIGHT"), theme("t2", "light")}, UIUserInterfaceStyle::light, "t1"},
        {"no id, dark style", std::nullopt, {theme("t1", "light"), theme("t2", "Dark")}, UIUserInterfaceStyle::dark,
         "t2"},
        {"no id, unspecified style: only system", std::nullopt,
         {theme("t1", "light"), theme("t2", "dark"), theme("t3", "SYSTEM")}, UIUserInterfaceStyle::unspecified, "t3"},
        {"no id and no matching name", std::nullopt, {theme("t1", "light")}, UIUserInterfaceStyle::dark,
         std::nullopt},
    };
    // The theme id is read from the signed-in user's profile; without a session the cases that set
    // one would fall through to the style.
    signIn("u1");
    for (const auto& c : cases) {
        // An upsert leaves absent fields as stored, so each case starts afresh.
        for (const auto& old : db().readThemes()) {
            db().localDelete<Theme>(old.id);
        }
        // Otherwise the third case, which has no theme id, would keep the "t2" stored by the
        // second and return t2 instead of t1.
        db().localDelete<VelUserCore::UserProfile>("u1");
        db().localUpsert(profile("u1", c.userThemeId));
        db().localUpsert(c.themes);
        uikit::UITraitCollection::setCurrentUserInterfaceStyle(c.style);
        EXPECT_EQ(idOf(db().getCurrentTheme()), c.expected) << c.name;
        // Confirms that the deletions worked and only this case's themes were there to choose
        // from.
        EXPECT_EQ(db().readThemes().size(), c.themes.size()) << c.name;
    }
}

// The profile of u1 is stored from the start, but it counts only once a session names u1. Until
// then the light style set by the fixture picks t1, and there is no language to find.
TEST_F(UserCoreQueriesTest, WithoutAStoredSessionTheStyleChoosesAndNoLanguageIsFound) {
    db().localUpsert(profile("u1", "t2", "de"));
    db().localUpsert(std::vector<Theme>{theme("t1", "light"), theme("t2", "dark")});
    VelUserCore::Language german;
    german.id = "de";
    db().localUpsert(german);

    EXPECT_EQ(db().readUserProfileThemeId(), std::nullopt);
    EXPECT_EQ(idOf(db().getCurrentTheme()), "t1");
    EXPECT_EQ(db().getCurrentLanguage(), std::nullopt);

    // Only the session changes here, not the rows, so the new answers show that the user is looked
    // up again on each call. The style is still light, yet t2 now wins.
    signIn("u1");
    EXPECT_EQ(db().readUserProfileThemeId(), "t2");
    EXPECT_EQ(idOf(db().getCurrentTheme()), "t2");
    EXPECT_EQ(idOf(db().getCurrentLanguage()), "de");
}

// The language is found in two steps, from the user's profile to its language id and from there to
// the language row. If either step finds nothing, the result is none; no default language is
// substituted.
TEST_F(UserCoreQueriesTest, CurrentLanguageFollowsTheFirstProfileOfTheUser) {
    struct Case {
        const char* name;
        std::vector<VelUserCore::UserProfile> profiles;
        std::optional<std::string> expected;
    };
    // In the first case the profile of u2 is stored first with "fr", so taking any first row
    // instead of the user's own would give the wrong language.
    const std::vector<Case> cases = {
        {"the profile's language", {profile("u2", std::nullopt, "fr"), profile("u1", std::nullopt, "de")}, "de"},
        {"a language id that names no language", {profile("u1", std::nullopt, "xx")}, std::nullopt},
        {"a profile without language", {profile("u1")}, std::nullopt},
        {"no profile of the user", {profile("u2", std::nullopt, "de")}, std::nullopt},
    };
    // Only "de" and "fr" exist, so the id "xx" in the second case leads nowhere.
    std::vector<VelUserCore::Language> languages(2);
    languages[0].id = "de";
    languages[1].id = "fr";
    db().localUpsert(languages);
    signIn("u1");
    for (const auto& c : cases) {
        // The last case needs u1 to be gone, not merely without a language, and the one before it
        // must not inherit "xx" from the stored row.
        for (const auto& old : db().readUserProfiles()) {
            db().localDelete<VelUserCore::UserProfile>(old.id);
        }
        db().localUpsert(c.profiles);
        EXPECT_EQ(idOf(db().getCurrentLanguage()), c.expected) << c.name;
    }
}

// The user's theme id is matched against the colours' theme id, and a missing one matches colours
// that have none.
TEST_F(UserCoreQueriesTest, ThemeColorsOfTheUsersThemeOrThoseWithoutTheme) {
    auto color = [](std::string id, std::optional<std::string> themeId) {
        VelUserCore::ThemeColor row;
        row.id = std::move(id);
        row.themeId = std::move(themeId);
        return row;
    };
    db().localUpsert(std::vector<VelUserCore::ThemeColor>{color("c1", "t1"), color("c2", std::nullopt),
                                                          color("c3", "t2"), color("c4", "t1")});
    auto ids = [](const auto& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) {
            out.push_back(row.id);
        }
        return out;
    };
    EXPECT_EQ(ids(db().readThemeColors()), std::vector<std::string>{"c2"});  // no session
    signIn("u1");
    db().localUpsert(profile("u1", "t1"));
    EXPECT_EQ(ids(db().readThemeColors()), (std::vector<std::string>{"c1", "c4"}));
    // The upsert moves the same profile to t9, a theme without colours. The result is empty and
    // does not fall back to c2, which belongs to no theme.
    db().localUpsert(profile("u1", "t9"));
    EXPECT_EQ(ids(db().readThemeColors()), std::vector<std::string>{});
}

// Covers three lookups: a profile by its own id, a shared profile by its user id, and the current
// profile through a callback that supplies the id.
TEST_F(UserCoreQueriesTest, ProfilesByIdentifier) {
    auto shared = [](std::string id, std::optional<std::string> userId) {
        VelUserCore::SharedProfile row;
        row.id = std::move(id);
        row.userId = std::move(userId);
        return row;
    };
    // The second argument of profile() is the theme id, so "first" is stored as u1's theme.
    db().localUpsert(std::vector<VelUserCore::UserProfile>{profile("u1", "first"), profile("u2")});
    db().localUpsert(std::vector<VelUserCore::SharedProfile>{shared("s0", std::nullopt), shared("s1", "u1"),
                                                             shared("s2", "u1")});

    EXPECT_EQ(idOf(db().getUserProfile("u2")), "u2");
    EXPECT_EQ(db().getUserProfile("u3"), std::nullopt);
    // s1 and s2 both belong to u1, and the one stored first is returned.
    EXPECT_EQ(idOf(db().getSharedProfile("u1")), "s1");
    // An empty user id does not match s0, whose user id is missing.
    EXPECT_EQ(db().getSharedProfile(""), std::nullopt);

    int calls = 0;
    EXPECT_EQ(idOf(db().getCurrentUserProfile([&] {
                  ++calls;
                  return std::optional<std::string>("u1");
              })),
              "u1");
    EXPECT_EQ(db().getCurrentUserProfile([] { return std::optional<std::string>(); }), std::nullopt);
    // An exception from the id callback does not reach the caller; it gives none, just like a
    // callback without an id.
    EXPECT_EQ(db().getCurrentUserProfile([]() -> std::optional<std::string> { throw std::runtime_error("no id"); }),
              std::nullopt);
    EXPECT_EQ(calls, 1);
}

// The stored device id is compared with the installation's UUID regardless of letter case, and the
// row is returned with its id as stored.
TEST_F(UserCoreQueriesTest, CurrentDeviceIgnoresLetterCaseAndNeedsStoredDevices) {
    const auto uuid = foundation::UUID::random();
    int calls = 0;
    std::optional<bool> flag;
    // Records the flag the query passes along with the number of calls, so both can be checked.
    auto deviceId = [&](bool passed) {
        ++calls;
        flag = passed;
        return std::optional<foundation::UUID>(uuid);
    };
    EXPECT_EQ(db().getCurrentDevices(deviceId), std::nullopt);
    // With no devices stored the query returns before asking for the device id.
    EXPECT_EQ(calls, 0);

    // Converted explicitly, so the test does not depend on the letter case in which uuidString()
    // writes the id.
    std::string upper = uuid.uuidString();
    for (auto& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    VelUserCore::Device other;
    other.id = "other";
    VelUserCore::Device mine;
    mine.id = upper;
    db().localUpsert(std::vector<VelUserCore::Device>{other, mine});

    EXPECT_EQ(idOf(db().getCurrentDevices(deviceId)), upper);
    // The query passes false to the callback. Since `flag` starts empty, this also shows that the
    // callback ran.
    EXPECT_EQ(flag, false);
    std::string lower = upper;
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Ids that differ in case are different rows, so upserting the lower-case one would leave the
    // upper-case row in place and it could still be the match.
    db().localDelete<VelUserCore::Device>(upper);
    mine.id = lower;
    db().localUpsert(mine);
    EXPECT_EQ(idOf(db().getCurrentDevices(deviceId)), lower);
    EXPECT_EQ(db().getCurrentDevices([](bool) { return std::optional<foundation::UUID>(); }), std::nullopt);
    EXPECT_EQ(db().getCurrentDevices([](bool) { return foundation::UUID::random(); }), std::nullopt);
    // "other" and the lower-case row remain, so the upper-case row was really deleted.
    EXPECT_EQ(db().getDevices().size(), 2U);
}

// An app needs a title and a subtitle to be listed, but no store id: "nostore" stays, "nosub" and
// "notitle" go. The app whose store id equals this app's own is left out.
TEST_F(UserCoreQueriesTest, MoreAppsLeaveOutThisAppAndUnlistableApps) {
    auto app = [](std::string id, std::optional<std::int64_t> storeId, std::optional<std::string> title,
                  std::optional<std::string> subtitle) {
        VelUserCore::App row;
        row.id = std::move(id);
        row.appleAppId = storeId;
        row.title = std::move(title);
        row.subtitle = std::move(subtitle);
        return row;
    };
    db().localUpsert(std::vector<VelUserCore::App>{app("own", 100, "Own", "this app"), app("a", 200, "A", "a"),
                                                   app("nostore", std::nullopt, "N", "n"),
                                                   app("nosub", 300, "S", std::nullopt),
                                                   app("notitle", 400, std::nullopt, "t")});
    auto ids = [](const auto& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) {
            out.push_back(row.id);
        }
        return out;
    };
    // Without its own store id the query cannot tell which row to leave out, and gives an empty
    // list although "a" could be shown.
    EXPECT_EQ(ids(db().getMoreApps()), std::vector<std::string>{}) << "the host has not given its store id yet";
    // The id is kept in the shared facade object, so the empty result has to be checked before
    // this call.
    vc::VeloraCloud::shared().installationValueCollection().setAppleAppID(100);
    EXPECT_EQ(ids(db().getMoreApps()), (std::vector<std::string>{"a", "nostore"}));
    EXPECT_EQ(ids(db().getMoreApps([] { return std::optional<std::int64_t>(100); })),
              (std::vector<std::string>{"a", "nostore"}));
    // The callback's id is used in place of the stored 100: no row has 999, so "own" is listed as
    // well.
    EXPECT_EQ(ids(db().getMoreApps([] { return std::optional<std::int64_t>(999); })),
              (std::vector<std::string>{"own", "a", "nostore"}));
}

// The lower-case "terms of use" is not accepted, unlike theme names, which match in any case. Of
// the two rows named "Privacy Policy" the first one stored, d2, is returned.
TEST_F(UserCoreQueriesTest, DisclaimersMatchTheirNameExactly) {
    auto disclaimer = [](std::string id, std::optional<std::string> name) {
        VelUserCore::Disclaimer row;
        row.id = std::move(id);
        row.name = std::move(name);
        return row;
    };
    db().localUpsert(std::vector<VelUserCore::Disclaimer>{disclaimer("d0", std::nullopt),
                                                          disclaimer("d1", "terms of use"),
                                                          disclaimer("d2", "Privacy Policy"),
                                                          disclaimer("d3", "Privacy Policy")});
    EXPECT_EQ(db().fetchTermsOfUse(), std::nullopt);
    EXPECT_EQ(idOf(db().fetchPrivacyPolicy()), "d2");
}

// "No id" and "an unknown id" are kept apart: the first falls back to the first row, the second
// gives none.
TEST_F(UserCoreQueriesTest, CurrentOrganizationFallsBackToTheFirstOnlyWithoutAnId) {
    auto organization = [](std::string id) {
        VelUserCore::Organization row;
        row.id = std::move(id);
        return row;
    };
    // With an empty table even the fallback has no row to give.
    EXPECT_EQ(db().getCurrentOrganization([] { return std::optional<std::string>(); }), std::nullopt);
    db().localUpsert(std::vector<VelUserCore::Organization>{organization("o1"), organization("o2")});
    struct Case {
        const char* name;
        vc::VelDatabase::IdReading getId;
        std::optional<std::string> expected;
    };
    // A callback that throws counts as having no id, so it leads to o1 as well. The id "o9" is
    // present but matches nothing, and must not be replaced by o1.
    const std::vector<Case> cases = {
        {"the current id", [] { return std::optional<std::string>("o2"); }, "o2"},
        {"no id: the first row", [] { return std::optional<std::string>(); }, "o1"},
        {"a failing callback: the first row", []() -> std::optional<std::string> { throw std::runtime_error("x"); },
         "o1"},
        {"an id no row carries: none", [] { return std::optional<std::string>("o9"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idOf(db().getCurrentOrganization(c.getId)), c.expected) << c.name;
    }
}

// The queries fall into two groups: those that turn a failed read into none or an empty list, and
// those that let the exception through. Moving a query from one group to the other changes what
// its callers must handle.
TEST_F(UserCoreQueriesTest, FailedReadsGiveNoneOrEmptyOrThrowAsEachQueryPromises) {
    // Signed in first, so that a missing session cannot be the reason for the empty answers below.
    signIn("u1");
    makeUnreachable();
    int calls = 0;
    auto counted = [&] {
        ++calls;
        return std::optional<std::string>("u1");
    };
    EXPECT_EQ(db().getCurrentLanguage(), std::nullopt);
    EXPECT_EQ(db().readUserProfileThemeId(), std::nullopt);
    EXPECT_TRUE(db().readThemeColors().empty());
    EXPECT_TRUE(db().readSemanticColors().empty());
    EXPECT_TRUE(db().readThemes().empty());
    EXPECT_TRUE(db().readUserProfiles().empty());
    EXPECT_EQ(db().getCurrentTheme(), std::nullopt);
    EXPECT_EQ(db().getCurrentUserProfile(counted), std::nullopt);
    // A store id is supplied, because without one the list would be empty even if the database
    // could be read.
    EXPECT_TRUE(db().getMoreApps([] { return std::optional<std::int64_t>(1); }).empty());
    EXPECT_TRUE(db().getDevices().empty());
    EXPECT_EQ(db().getCurrentDevices([&](bool) {
        ++calls;
        return std::optional<foundation::UUID>(foundation::UUID::random());
    }),
              std::nullopt);
    EXPECT_EQ(db().getCurrentOrganization(counted), std::nullopt);
    // None of the id callbacks ran: these queries read their rows first and ask for the id only
    // when that has succeeded.
    EXPECT_EQ(calls, 0);

    // The lookups by a given id and the two disclaimer queries pass the database error on, so here
    // none means "no such row" and not "could not read".
    EXPECT_THROW(db().getUserProfile("u1"), std::runtime_error);
    EXPECT_THROW(db().getSharedProfile("u1"), std::runtime_error);
    EXPECT_THROW(db().fetchPrivacyPolicy(), std::runtime_error);
    EXPECT_THROW(db().fetchTermsOfUse(), std::runtime_error);
}

}  // namespace
