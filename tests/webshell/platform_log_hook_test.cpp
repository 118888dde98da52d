// The shell's own records on their way out: through the hook in force, with the shell named as
// their source, or to standard error while no hook is set.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "webshell/platform_log_hook.hpp"

namespace webshell {
namespace {

// Owns copies of the record's text, so the comparison after the hook has returned does not depend
// on what the record refers to. Expected rows leave out placed, which then stays false: a record
// that did carry a place would fail the comparison.
struct Kept {
    PlatformLogLevel level;
    std::string source;
    std::string message;
    bool placed = false;
    friend bool operator==(const Kept&, const Kept&) = default;
};

struct PlatformLogHookRoute : ::testing::Test {
    // The stored hook outlasts a test body, and the hooks here capture the body's locals by
    // reference. Clearing it keeps a later record from reaching a dead variable or another test.
    void TearDown() override { store_platform_log_hook({}); }
};

TEST_F(PlatformLogHookRoute, TheShellsRecordsNameTheShellAndNoPlace) {
    std::vector<Kept> kept;
    store_platform_log_hook([&kept](const PlatformLogRecord& record) {
        kept.push_back({record.level, std::string(record.source), std::string(record.message),
                        record.place.has_value()});
    });
    ::testing::internal::CaptureStderr();
    log_through_hook(PlatformLogLevel::warn, "a warning");
    log_through_hook(PlatformLogLevel::info, "a notice");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kept, (std::vector<Kept>{{PlatformLogLevel::warn, "webshell", "a warning"},
                                       {PlatformLogLevel::info, "webshell", "a notice"}}));
}

TEST_F(PlatformLogHookRoute, WithoutAHookTheTextGoesToStandardError) {
    store_platform_log_hook({});
    ::testing::internal::CaptureStderr();
    log_through_hook(PlatformLogLevel::warn, "nobody listens");
    // The message is expected bare, with a newline added and neither level nor source in front.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "nobody listens\n");
}

TEST_F(PlatformLogHookRoute, ARecordTheHookCannotTakeIsLostNotPassedOn) {
    int calls = 0;
    store_platform_log_hook([&calls](const PlatformLogRecord&) {
        // Counted before the throw, so calls == 1 shows that the hook was reached, while the empty
        // standard error shows that its failure triggers no fallback output.
        ++calls;
        throw std::runtime_error("hook failed");
    });
    ::testing::internal::CaptureStderr();
    log_through_hook(PlatformLogLevel::error, "dropped");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace webshell
