/*
 * Checks that a session written by a SessionRecorder comes back whole, also in another process,
 * and that its tokens show up neither in the stored files nor in the log. The session is kept
 * sealed under one key of the app group's suite, which some tests read, alter or delete directly.
 * Reads take a retry count and yield no value when the store is empty or unusable; failures are
 * logged and not thrown. The last test covers the readers that take claims from the stored access
 * token.
 */
#include "VeloraCloudCore/SessionRecorder.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/Base64.hpp"
#include "Foundation/FileManager.hpp"
#include "Foundation/UserDefaults.hpp"
#include "TestTokens.hpp"
#include "VeloraCloudCore/Constants.hpp"
#include "VeloraCloudCore/StoredTokenReaders.hpp"
#include "VeloraCloudCore/VeloraCloudCoreDebug.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace {

using foundation::UserDefaults;
using vccore::SessionRecorder;
using vccore::VCSession;

// A distinctive text, so that finding it in a file or log line can only mean that the refresh
// token leaked.
constexpr char kRefreshMarker[] = "refresh-marker-5150";

class SessionRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::resetStoresForTesting(); }
    void TearDown() override { UserDefaults::resetStoresForTesting(); }

    // The same claims give the same token text, so tests can compare a stored session with a
    // second call of this method.
    static VCSession session(const nlohmann::json& claims = {{"sub", "user-1"}, {"is_anonymous", true}}) {
        return {vccoretest::token(claims), kRefreshMarker};
    }

    // A recorder whose pauses are counted instead of slept.
    SessionRecorder countingRecorder() {
        return SessionRecorder({{}, [this](int) { ++pauses_; }});
    }

    // Joins the raw bytes of all files, so one search covers whatever the stores wrote, under any
    // name and at any depth.
    static std::string everyFileUnder(const std::filesystem::path& folder) {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream contents;
                contents << in.rdbuf();
                all += contents.str();
            }
        }
        return all;
    }

    vctest::ScopedFileRoots roots_;
    int pauses_ = 0;
};

TEST_F(SessionRecorderTest, TheNextReadReturnsWhatWasWrittenAndNoneAfterClearing) {
    const SessionRecorder recorder;
    EXPECT_EQ(recorder.getValue(), std::nullopt);
    recorder.setValue(session());
    EXPECT_EQ(recorder.getValue(), session());
    const VCSession newer{"other-access", "other-refresh"};
    recorder.setValue(newer);
    EXPECT_EQ(recorder.getValue(3), newer);
    recorder.setValue(std::nullopt);
    EXPECT_EQ(recorder.getValue(), std::nullopt);
}

TEST_F(SessionRecorderTest, ASecondProcessReadsTheSessionAndTheFilesHoldNoToken) {
    const auto written = session();
    SessionRecorder().setValue(written);

    // The child inherits the parent's memory, and its exit status is the only result it passes
    // back.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // A fresh process state: nothing cached, everything read from disk.
        UserDefaults::resetStoresForTesting();
        const auto read = SessionRecorder().getValue();
        ::_exit(read == written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto files = everyFileUnder(roots_.base());
    // Without this check the searches below would pass on an empty folder.
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.find(written.accessToken), std::string::npos);
    // Looks for the beginning alone too, in case a token was stored in part.
    EXPECT_EQ(files.find(written.accessToken.substr(0, 20)), std::string::npos);
    EXPECT_EQ(files.find(kRefreshMarker), std::string::npos);
    EXPECT_NE(UserDefaults(vccore::Constants::appGroup()).object(SessionRecorder::storeKey), std::nullopt);
}

TEST_F(SessionRecorderTest, ATamperedSessionReadsAsNoneAfterTheRetriesAndIsLoggedWithoutTokens) {
    auto recorder = countingRecorder();
    recorder.setValue(session());
    UserDefaults suite(vccore::Constants::appGroup());
    // The stored text is a three-character prefix followed by Base64.
    auto sealed = suite.stringValue(SessionRecorder::storeKey).value();
    auto box = foundation::base64Decode(sealed.substr(3)).value();
    // Flips one bit of the last byte. Prefix, length and encoding stay valid, so the damage shows
    // only when the sealed data is opened.
    box.back() ^= 0x80;
    suite.set(sealed.substr(0, 3) + foundation::base64Encode(box), SessionRecorder::storeKey);

    vctest::LogCapture logs;
    EXPECT_EQ(recorder.getValue(3), std::nullopt);
    // Three retries make four attempts: three pauses between them, and one log record for each
    // failed attempt.
    EXPECT_EQ(pauses_, 3);
    EXPECT_EQ(logs.records().size(), 4u);
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find(kRefreshMarker), std::string::npos) << line;
        EXPECT_EQ(line.find(sealed), std::string::npos) << line;
    }

    // Writing a new session heals the store.
    recorder.setValue(session());
    EXPECT_EQ(recorder.getValue(), session());
}

TEST_F(SessionRecorderTest, DeletingTheKeyFromItsSuiteOrTheDebugClearEmptiesIt) {
    const SessionRecorder recorder;
    recorder.setValue(session());
    // The recorder must not answer from a copy of its own once the key is gone from the suite.
    UserDefaults(vccore::Constants::appGroup()).removeObject(SessionRecorder::storeKey);
    EXPECT_EQ(recorder.getValue(), std::nullopt);

    SessionRecorder::shared().setValue(session());
    vccore::VeloraCloudCoreDebug::clearCloudData();
    EXPECT_EQ(SessionRecorder::shared().getValue(), std::nullopt);
}

TEST_F(SessionRecorderTest, AnUnusableStoreLogsTheFailedWriteAndReadsNone) {
    int opened = 0;
    SessionRecorder recorder({[&]() -> vellocalstorage::VelLocalStorage {
                                  ++opened;
                                  // The suite name is not usable, so the storage fails whenever it
                                  // is opened.
                                  return vellocalstorage::VelLocalStorage("k", "iv", {"../not-a-suite"}, {});
                              },
                              [](int) {}});
    vctest::LogCapture logs;
    recorder.setValue(session());
    EXPECT_TRUE(logs.hasMessage("Failed to store the session"));
    EXPECT_EQ(recorder.getValue(2), std::nullopt);
    // One open for the write and three for the read, which is a first attempt and two retries.
    EXPECT_EQ(opened, 4);
}

TEST_F(SessionRecorderTest, StoredTokenReadersReadTheStoredAccessToken) {
    EXPECT_EQ(vccore::userIdFromJWT(), std::nullopt);
    EXPECT_EQ(vccore::isAnonymousFromJWT(), std::nullopt);

    SessionRecorder::shared().setValue(session({{"sub", "user-7"}, {"is_anonymous", false}}));
    EXPECT_EQ(vccore::userIdFromJWT(), "user-7");
    // A stored false must stay distinct from no value, which would mean that the claim could not
    // be read.
    EXPECT_EQ(vccore::isAnonymousFromJWT(), false);

    // A malformed token yields no value from either reader, and neither throws.
    SessionRecorder::shared().setValue(VCSession{"not-a-token", "r"});
    EXPECT_EQ(vccore::userIdFromJWT(), std::nullopt);
    EXPECT_EQ(vccore::isAnonymousFromJWT(), std::nullopt);
}

}  // namespace
