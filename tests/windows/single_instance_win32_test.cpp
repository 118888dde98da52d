// One running copy of a program per user session on Windows: the claim, its refusal to a second
// claimant, the request to show that wakes the holder, and the claim's end with its holder.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "os/process.hpp"
#include "os/single_instance.hpp"
#include "support/test_child.hpp"
#include "windows_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using windows_test::ScopedEnv;
using windows_test::TempDir;

// A safety net for a run that went wrong, never what a test measures.
constexpr auto PATIENCE = 30s;

// A name no other test program uses, so that test programs running at once never meet.
std::string unique_name(const char* what) {
    return std::string("com.corvessa.test.") + what + "." + std::to_string(GetCurrentProcessId());
}

bool claimed(const os::Result<std::optional<os::InstanceClaim>>& claim) {
    return claim.ok() && claim.value().has_value();
}

bool refused(const os::Result<std::optional<os::InstanceClaim>>& claim) {
    return claim.ok() && !claim.value().has_value();
}

// The test child holding the claim on `name` in another process, started once it has claimed.
class Holder {
  public:
    Holder(const std::string& name, const std::filesystem::path& report)
        : mode_("CORVESSA_WINDOWS_TEST_CHILD", "hold-instance:" + name + ":" + report.string()),
          child_(os::spawn_process(test_support::test_child_path("windows_test_child"))) {
        if (!child_) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (std::chrono::steady_clock::now() < deadline) {
            if (windows_test::read_file(report) == "claimed") {
                holding_ = true;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~Holder() {
        if (child_) {
            (void)child_.value().terminate();
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holding() const { return holding_; }
    os::Child& child() { return child_.value(); }

  private:
    ScopedEnv mode_;
    os::Result<os::Child> child_;
    bool holding_ = false;
};

TEST(Win32SingleInstance, TheFirstClaimHoldsAndASecondOneInTheSameProcessIsRefused) {
    const std::string name = unique_name("same-process");
    auto first = os::claim_instance(name, {});
    ASSERT_TRUE(claimed(first)) << (first.ok() ? "refused" : os::describe(first.error()));
    EXPECT_TRUE(refused(os::claim_instance(name, {})));
    // Each name is a claim of its own.
    EXPECT_TRUE(claimed(os::claim_instance(name + ".other", {})));
}

TEST(Win32SingleInstance, AReleasedClaimCanBeTakenAgain) {
    const std::string name = unique_name("released");
    {
        auto first = os::claim_instance(name, {});
        ASSERT_TRUE(claimed(first));
    }
    EXPECT_TRUE(claimed(os::claim_instance(name, {})));
}

TEST(Win32SingleInstance, AnAskWakesTheHoldersWait) {
    // The event keeps an ask that came before the wait: a request made while the first copy was
    // still busy starting is not lost.
    const std::string name = unique_name("ask-first");
    auto claim = os::claim_instance(name, {});
    ASSERT_TRUE(claimed(claim));
    const auto asked = os::ask_instance_to_show(name, {});
    ASSERT_TRUE(asked.ok()) << os::describe(asked.error());
    EXPECT_TRUE(claim.value()->wait_for_show_request());
}

TEST(Win32SingleInstance, AnotherProcessHoldingTheClaimRefusesItAndIsWokenByAnAsk) {
    TempDir dir;
    const std::string name = unique_name("other-process");
    Holder holder(name, dir.path() / "claimed.txt");
    ASSERT_TRUE(holder.holding());
    EXPECT_TRUE(refused(os::claim_instance(name, {})));

    const auto asked = os::ask_instance_to_show(name, {});
    ASSERT_TRUE(asked.ok()) << os::describe(asked.error());
    // The holder exits 0 when its wait returns a request.
    const auto status = holder.child().wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 0);
    // Gone with its holder.
    EXPECT_TRUE(claimed(os::claim_instance(name, {})));
}

TEST(Win32SingleInstance, AKilledHolderLeavesTheClaimFree) {
    TempDir dir;
    const std::string name = unique_name("killed");
    Holder holder(name, dir.path() / "claimed.txt");
    ASSERT_TRUE(holder.holding());
    ASSERT_TRUE(refused(os::claim_instance(name, {})));

    ASSERT_TRUE(holder.child().terminate().ok());
    ASSERT_TRUE(holder.child().wait().ok());
    EXPECT_TRUE(claimed(os::claim_instance(name, {})));
}

TEST(Win32SingleInstance, AnAskWithNobodyHoldingTheClaimFails) {
    const auto asked = os::ask_instance_to_show(unique_name("nobody"), {});
    ASSERT_FALSE(asked.ok());
    EXPECT_EQ(asked.error().code, ERROR_FILE_NOT_FOUND);
}

TEST(Win32SingleInstance, NamesThatCannotNameAKernelObjectAreRefused) {
    for (const std::string name : {"com.corvessa\\app", "Global\\corvessa", ""}) {
        const auto claim = os::claim_instance(name, {});
        ASSERT_FALSE(claim.ok()) << name;
        EXPECT_EQ(claim.error().code, 0) << name;
        EXPECT_NE(claim.error().text.find("instance name"), std::string::npos)
            << claim.error().text;
        const auto asked = os::ask_instance_to_show(name, {});
        EXPECT_FALSE(asked.ok()) << name;
    }
}

TEST(Win32SingleInstance, WindowsHasNoUserRuntimeFolder) {
    EXPECT_EQ(os::user_runtime_dir(), std::nullopt);
}

}  // namespace
