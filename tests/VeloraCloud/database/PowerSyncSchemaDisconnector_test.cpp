/*
 * Tests the disconnector against an accessor that only records its calls. disconnect is expected
 * to log an info line and to pass its flag to clear on the accessor in the userDatabaseAccessing
 * slot; when clear fails, the failure is logged as an error and thrown on inside a
 * PowerSyncSchemasDisconnectorError. The fixture fills the slot before each test and resets it
 * afterwards, while LogCapture collects the lines. The last two tests cover when such errors are
 * equal and what the disconnector's own slot holds by default.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Foundation/Error.hpp"
#include "VeloraCloud/database/PowerSyncSchemaDisconnector.hpp"
#include "support/LogCapture.hpp"

namespace {

using vc::PowerSyncSchemasDisconnectorError;

// Has no database to offer, so userDatabase() returns null. clear notes its flag before it throws,
// which means that a failing call is recorded too.
class RecordingAccessor : public vc::UserDatabaseAccessing {
public:
    std::shared_ptr<powersync::PowerSyncDatabase> userDatabase() override { return nullptr; }
    void clear(bool clearLocal) override {
        clears.push_back(clearLocal);
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    std::vector<bool> clears;
    // Null means that clear succeeds. Once set, it is thrown by each later call of clear.
    std::exception_ptr failure;
};

class PowerSyncSchemaDisconnectorTest : public ::testing::Test {
protected:
    // accessor_ is declared further down but has its initializer, so it is already built when this
    // body runs.
    PowerSyncSchemaDisconnectorTest() { InjectedValues::userDatabaseAccessing().set(accessor_); }
    ~PowerSyncSchemaDisconnectorTest() override { InjectedValues::userDatabaseAccessing().resetForTesting(); }

    // Checks the method name of each matching line on the way, so the tests that call this cover
    // it without a check of their own.
    std::vector<vccommon::LogRecord> lines() const {
        std::vector<vccommon::LogRecord> mine;
        for (const auto& record : logs_.records()) {
            if (record.tag == "PowerSyncSchemaDisconnector") {
                EXPECT_EQ(record.methodName, "disconnect(clearLocal:)");
                mine.push_back(record);
            }
        }
        return mine;
    }

    std::shared_ptr<RecordingAccessor> accessor_ = std::make_shared<RecordingAccessor>();
    vctest::LogCapture logs_;
};

TEST_F(PowerSyncSchemaDisconnectorTest, LogsAndPassesTheFlagToTheAccessorInTheSlot) {
    vc::PowerSyncSchemaDisconnector disconnector;
    disconnector.disconnect(false);
    disconnector.disconnect(true);
    // The parentheses keep the preprocessor from taking the comma inside the braces as the end of
    // a macro argument.
    EXPECT_EQ(accessor_->clears, (std::vector<bool>{false, true}));
    const auto logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    for (const auto& line : logged) {
        // The text is the same for false and true, so it does not tell which flag was passed.
        EXPECT_EQ(line.message, "0");
        EXPECT_EQ(line.level, vccommon::LogLevel::Kind::info);
        EXPECT_TRUE(line.context.empty()) << "the static logger";
    }
}

TEST_F(PowerSyncSchemaDisconnectorTest, AFailedClearIsLoggedAndThrownWrapped) {
    accessor_->failure = std::make_exception_ptr(foundation::NSError("PowerSync", 7, "busy"));
    vc::PowerSyncSchemaDisconnector disconnector;
    try {
        disconnector.disconnect(true);
        FAIL() << "no error";
    } catch (const PowerSyncSchemasDisconnectorError& error) {
        EXPECT_THROW(std::rethrow_exception(error.error()), foundation::NSError);
    }
    const auto logged = lines();
    // The info line comes first, as in a call that succeeds, and the error follows it.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].level, vccommon::LogLevel::Kind::error);
    EXPECT_EQ(logged[1].message, "Failed to disconnect from PowerSync: error = Error Domain=PowerSync Code=7 \"busy\"");
}

TEST(PowerSyncSchemasDisconnectorErrorTest, EqualWhenTheUnderlyingDomainsAndCodesAre) {
    auto failed = [](auto error) {
        return PowerSyncSchemasDisconnectorError::failedToDisconnect(std::make_exception_ptr(error));
    };
    using foundation::NSError;
    EXPECT_EQ(failed(NSError("PowerSync", 7, "busy")), failed(NSError("PowerSync", 7, "another message")));
    EXPECT_NE(failed(NSError("PowerSync", 7)), failed(NSError("PowerSync", 8)));
    EXPECT_NE(failed(NSError("PowerSync", 7)), failed(NSError("SQLBuilder", 7)));
    // Exceptions other than NSError are compared by type and not by text: two runtime_errors with
    // different texts are equal, a runtime_error and a logic_error with the same text are not.
    EXPECT_EQ(failed(std::runtime_error("a")), failed(std::runtime_error("b")));
    EXPECT_NE(failed(std::runtime_error("a")), failed(std::logic_error("a")));
}

// Both calls of get() must return the same pointer, so the default is made once and kept.
TEST(PowerSyncSchemaDisconnectingSlotTest, ItsDefaultIsOneDisconnector) {
    const auto disconnecting = InjectedValues::powerSyncSchemaDisconnecting().get();
    EXPECT_NE(dynamic_cast<vc::PowerSyncSchemaDisconnector*>(disconnecting.get()), nullptr);
    EXPECT_EQ(InjectedValues::powerSyncSchemaDisconnecting().get(), disconnecting);
}

}  // namespace
