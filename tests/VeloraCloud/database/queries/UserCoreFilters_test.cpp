/*
 * Exercises the filters and merges that work on rows handed to them, so no rows are stored in a
 * database. Small builders make rows with just the fields a case needs, and results are reduced to
 * ids or short texts so that one comparison covers both selection and order. Case tables run in a
 * loop with the case name streamed into the failure message. Where a function takes callbacks, the
 * tests count or record the calls, which pins down how often and in what order the data is looked
 * up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "VeloraCloud/database/CurrentUserProfileReader.hpp"
#include "VeloraCloud/database/DeviceSessionOrdering.hpp"
#include "VeloraCloud/database/ProjectFilters.hpp"
#include "VeloraCloud/database/VelDatabase.hpp"

namespace {

using namespace std::chrono_literals;
using foundation::Date;

// A fixed instant keeps the cases independent of the clock; session dates are written as offsets
// from it.
const Date kNow = Date::fromSecondsSince1970(1'800'000'000);
// Cast to the duration type of Date, so that 3 * kDay can be subtracted from kNow without a
// further conversion.
constexpr auto kDay = std::chrono::duration_cast<Date::Duration>(24h);

// Sets the id alone; the other fields keep their defaults, so two devices built from the same id
// compare equal.
VelUserCore::Device device(std::string id) {
    VelUserCore::Device row;
    row.id = std::move(id);
    return row;
}

// The sessions share the id "s", so a result can depend only on the device id and the date.
// Passing nullopt gives a session without a device or without a date.
VelUserCore::DeviceSession session(std::optional<std::string> deviceId, std::optional<Date> date) {
    VelUserCore::DeviceSession row;
    row.id = "s";
    row.deviceId = std::move(deviceId);
    row.createdAt = date;
    return row;
}

// Keeps the order of the rows and any duplicates, so comparing with a list of ids also checks
// sorting and repetition.
std::vector<std::string> idsOf(const auto& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// Devices are given as ids in input order, because that order breaks ties; `expected` holds the
// ids in output order.
struct LatestSessionCase {
    const char* name;
    std::vector<std::string> devices;
    std::vector<VelUserCore::DeviceSession> sessions;
    std::vector<std::string> expected;
};

// Devices are ranked by their newest session, newest first. In the first case "a" has sessions 3
// days and 1 day old and "b" one 2 days old: 1 day beats 2, so the result is a, b, whereas ranking
// by the oldest session would give b, a.
TEST(FilteredByLatestSessionTest, OrdersDevicesByTheirLatestSessionStably) {
    // Several inputs are arranged so that a wrong rule would show. The undated device "u" is
    // listed first, yet "d" with a date 9 days back must precede it. The tied sessions are listed
    // z, y, x while the devices are x, y, z, so following the session order would fail. The
    // session without a device is the newest of its case and still must not affect the ranking.
    const std::vector<LatestSessionCase> cases = {
        {"latest session decides, not the oldest",
         {"a", "b"},
         {session("a", kNow - 3 * kDay), session("b", kNow - 2 * kDay), session("a", kNow - kDay)},
         {"a", "b"}},
        {"a later session moves a device up", {"a", "b"}, {session("a", kNow - 2 * kDay), session("b", kNow)}, {"b", "a"}},
        {"a device listed twice is returned once", {"a", "a", "b"}, {session("a", kNow), session("b", kNow - kDay)},
         {"a", "b"}},
        {"undated sessions come after every dated one", {"u", "d"}, {session("u", std::nullopt), session("d", kNow - 9 * kDay)},
         {"d", "u"}},
        {"equal dates keep the device order", {"x", "y", "z"},
         {session("z", kNow), session("y", kNow), session("x", kNow)}, {"x", "y", "z"}},
        {"devices without a session are dropped", {"a", "none"}, {session("a", kNow)}, {"a"}},
        {"sessions without a device change nothing", {"a", "b"},
         {session(std::nullopt, kNow + kDay), session("a", kNow - kDay), session("b", kNow)}, {"b", "a"}},
        {"device ids match with their letter case", {"ABC"}, {session("abc", kNow)}, {}},
        {"no sessions", {"a", "b"}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<VelUserCore::Device> devices;
        for (const auto& id : c.devices) {
            devices.push_back(device(id));
        }
        // Copied before the call so that the input can be compared afterwards: sorting and
        // removing duplicates must happen on the filter's own data, not in the caller's list.
        const auto before = devices;
        EXPECT_EQ(idsOf(vc::filteredByLatestSession(devices, c.sessions)), c.expected) << c.name;
        EXPECT_EQ(devices, before) << c.name;
    }
}

// A nullopt owner makes an ownerless project, and a nullopt parent makes a project at the top of
// the tree.
VelErpCore::Project project(std::string id, std::optional<std::string> owner, std::optional<std::string> parent) {
    VelErpCore::Project row;
    row.id = std::move(id);
    row.ownerUserId = std::move(owner);
    row.parentId = std::move(parent);
    return row;
}

// The rows form a small tree: p1 is at the top, p2 and p3 lie under p1, and p4 lies under p3.
// Asking for the children of p1 gives p2 and p3 but not p4, so only direct children count.
TEST(ProjectFiltersTest, FilterByOwnerAndByParent) {
    const std::vector<VelErpCore::Project> projects = {
        project("p1", "u1", std::nullopt), project("p2", std::nullopt, "p1"), project("p3", "u2", "p1"),
        project("p4", "u1", "p3"),
    };
    struct Case {
        const char* name;
        std::optional<std::string> userId;
        std::vector<std::string> owned;
    };
    // A missing user id is compared like a value: it selects the projects whose owner is missing
    // too, here p2, and not the whole list.
    for (const Case& c : {Case{"owned by u1", "u1", {"p1", "p4"}}, Case{"no user: only ownerless", std::nullopt, {"p2"}},
                          Case{"unknown user", "u9", {}}}) {
        int calls = 0;
        const auto owned = vc::ownedByUserId(projects, [&] {
            ++calls;
            return c.userId;
        });
        EXPECT_EQ(idsOf(owned), c.owned) << c.name;
        // The id callback runs once per filtering, not once per project, although there are four
        // projects to compare.
        EXPECT_EQ(calls, 1) << c.name;
    }

    // Without a parent id the filter is off and all four rows come back, not just the top-level
    // p1. An empty string, in contrast, is an id like any other; it matches no row here, not even
    // p1, whose parent is missing.
    EXPECT_EQ(idsOf(vc::withParentId(projects, std::nullopt)), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(idsOf(vc::withParentId(projects, "p1")), (std::vector<std::string>{"p2", "p3"}));
    EXPECT_EQ(idsOf(vc::withParentId(projects, "")), std::vector<std::string>{});
}

// The reader keeps the two callbacks and no result, so a change of user shows at the next value()
// call. When two profiles share the user's id, the first in the list is returned.
TEST(CurrentUserProfileReaderTest, LooksUpTheCurrentProfileAnewAtEachRead) {
    VelUserCore::UserProfile first;
    first.id = "u1";
    first.displayName = "first";
    // Same id as `first` but another name, so the comparison can tell which of the two rows was
    // picked.
    VelUserCore::UserProfile second = first;
    second.displayName = "second";

    // The reader's callback captures this variable by reference; assigning to it below changes the
    // current user between reads.
    std::optional<std::string> userId = "u1";
    int idCalls = 0;
    const vc::CurrentUserProfileReader reader(
        [&] {
            ++idCalls;
            return userId;
        },
        [&] { return std::vector<VelUserCore::UserProfile>{first, second}; });
    EXPECT_EQ(reader.value(), first);
    userId = std::nullopt;
    EXPECT_EQ(reader.value(), std::nullopt);
    userId = "u2";
    EXPECT_EQ(reader.value(), std::nullopt);
    // Three reads made three id lookups, including those that found no id or no profile, so
    // nothing is remembered from one read to the next.
    EXPECT_EQ(idCalls, 3);

    const vc::CurrentUserProfileReader failing(
        [&] {
            ++idCalls;
            return userId;
        },
        []() -> std::vector<VelUserCore::UserProfile> { throw std::runtime_error("profiles unavailable"); });
    EXPECT_THROW(failing.value(), std::runtime_error);
    // The count is still 3, so the profiles are read before the id is asked for: when that read
    // throws, the exception reaches the caller and the id callback is not run.
    EXPECT_EQ(idCalls, 3);
}

VelUserCore::SharedProfile sharedProfile(std::string id, std::optional<std::string> userId) {
    VelUserCore::SharedProfile row;
    row.id = std::move(id);
    row.userId = std::move(userId);
    return row;
}

VelUserCore::InvitedUser invited(std::string id) {
    VelUserCore::InvitedUser row;
    row.id = std::move(id);
    return row;
}

// The parameter order matters, since user id and role are both optional strings and swapping them
// would still compile. `active` may be left out.
VelUserCore::OrganizationUser orgUser(std::string id, std::optional<std::string> userId,
                                      std::optional<std::string> role, std::optional<bool> active = std::nullopt) {
    return VelUserCore::OrganizationUser(std::move(id), std::move(userId), std::move(role), active, std::nullopt);
}

// Members as text: "profile-id/role" or "invited:id".
std::vector<std::string> describe(const std::vector<vccoreapi::OrganizationMember>& members) {
    std::vector<std::string> out;
    for (const auto& m : members) {
        // The invitation has to be tested first, because the other branch dereferences the shared
        // profile without a test. A member without a role would print as "?", which no expected
        // list contains.
        out.push_back(m.invitation ? "invited:" + m.invitation->id
                                   : m.sharedProfile->id + "/" + m.roleName.value_or("?"));
    }
    return out;
}

// Members follow the order of the organisation users, not of the profiles: users o2, o1 give sp2,
// sp1 although the profiles are listed sp1, sp2. Invitations come after them in their own order.
TEST(FetchOrganizationMembersTest, MergesProfilesRolesAndInvitations) {
    struct Case {
        const char* name;
        std::vector<VelUserCore::SharedProfile> profiles;
        std::vector<VelUserCore::OrganizationUser> users;
        std::vector<VelUserCore::InvitedUser> invitations;
        std::vector<std::string> expected;
    };
    // Profiles are matched by user id, and a later one replaces an earlier one, so "new" wins over
    // "old". A profile without a user id is left out of the matching, while an organisation user
    // without one looks for the empty string and thus finds the profile "blank". The user passed
    // with active = false is still listed.
    const std::vector<Case> cases = {
        {"all empty", {}, {}, {}, {}},
        {"profiles but no users: only invitations", {sharedProfile("sp1", "u1")}, {}, {invited("i1"), invited("i2")},
         {"invited:i1", "invited:i2"}},
        {"members first, then invitations, each in list order",
         {sharedProfile("sp1", "u1"), sharedProfile("sp2", "u2")},
         {orgUser("o2", "u2", "admin"), orgUser("o1", "u1", "member", false)},
         {invited("i1")},
         {"sp2/admin", "sp1/member", "invited:i1"}},
        {"no role or no profile: not a member",
         {sharedProfile("sp1", "u1")},
         {orgUser("o1", "u1", std::nullopt), orgUser("o2", "u9", "admin")},
         {},
         {}},
        {"the later profile of a user wins", {sharedProfile("old", "u1"), sharedProfile("new", "u1")},
         {orgUser("o1", "u1", "admin")}, {}, {"new/admin"}},
        {"profiles without a user id are skipped", {sharedProfile("sp0", std::nullopt)},
         {orgUser("o1", std::nullopt, "admin")}, {}, {}},
        {"a user without id matches the empty user-id key", {sharedProfile("blank", "")},
         {orgUser("o1", std::nullopt, "guest")}, {}, {"blank/guest"}},
        {"duplicates are kept", {sharedProfile("sp1", "u1")}, {orgUser("o1", "u1", "a"), orgUser("o1", "u1", "a")},
         {invited("i1")}, {"sp1/a", "sp1/a", "invited:i1"}},
    };
    for (const auto& c : cases) {
        const auto members = vc::VelDatabase::shared().fetchOrganizationMembers(
            [&] { return c.profiles; }, [&] { return c.users; }, [&] { return c.invitations; });
        EXPECT_EQ(describe(members), c.expected) << c.name;
    }
}

// An exception from a reader leaves the function unchanged, and no partial list is returned. The
// recorded names show how far the sequence came.
TEST(FetchOrganizationMembersTest, AFailingReaderFailsTheWholeListAndStopsTheLaterReaders) {
    std::vector<std::string> calls;
    auto profiles = [&] {
        calls.push_back("profiles");
        return std::vector<VelUserCore::SharedProfile>{sharedProfile("sp1", "u1")};
    };
    auto users = [&] {
        calls.push_back("users");
        return std::vector<VelUserCore::OrganizationUser>{orgUser("o1", "u1", "admin")};
    };
    auto failingInvitations = [&]() -> std::vector<VelUserCore::InvitedUser> {
        calls.push_back("invitations");
        throw std::runtime_error("invitations unavailable");
    };
    EXPECT_THROW(vc::VelDatabase::shared().fetchOrganizationMembers(profiles, users, failingInvitations),
                 std::runtime_error);
    // Profiles and users had already been read when the invitations failed, which fixes the order
    // of the three readers.
    EXPECT_EQ(calls, (std::vector<std::string>{"profiles", "users", "invitations"}));

    // The second half shares the same log, so the earlier names must go before the next call is
    // recorded.
    calls.clear();
    auto failingProfiles = [&]() -> std::vector<VelUserCore::SharedProfile> {
        calls.push_back("profiles");
        throw std::runtime_error("profiles unavailable");
    };
    EXPECT_THROW(vc::VelDatabase::shared().fetchOrganizationMembers(failingProfiles, users, failingInvitations),
                 std::runtime_error);
    EXPECT_EQ(calls, std::vector<std::string>{"profiles"});
}

}  // namespace
