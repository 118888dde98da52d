// The backend's process tree on Windows: the job object it is started in holds every process it
// starts, terminate() ends them all, and releasing the record ends none.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "os/process.hpp"
#include "support/test_child.hpp"
#include "windows_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using windows_test::ScopedEnv;
using windows_test::TempDir;

// A safety net for a run that went wrong, never what a test measures.
constexpr auto PATIENCE = 30s;
constexpr auto TREE_END_LIMIT = 5s;

std::filesystem::path test_child_path() {
    return test_support::test_child_path("windows_test_child");
}

// A process opened for waiting and ending, closed when it goes.
struct Opened {
    explicit Opened(long pid)
        : handle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                             FALSE, static_cast<DWORD>(pid))) {}
    bool running() const {
        return handle.valid() && WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT;
    }
    bool ends() const {
        return handle.valid() &&
               WaitForSingleObject(
                   handle.get(), static_cast<DWORD>(std::chrono::milliseconds(PATIENCE).count())) ==
                   WAIT_OBJECT_0;
    }
    windows_test::Handle handle;
};

// The id the child wrote to `file` once it started its grandchild, or nothing past the patience.
std::optional<long> grandchild_id(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::file_size(file, error) > 0 && !error) {
            return std::stol(windows_test::read_file(file));
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// A child that started a grandchild; both are ended when the test is over, whatever it did.
class Win32ProcessTree : public testing::Test {
  protected:
    void SetUp() override {
        const auto report = dir_.path() / "grandchild.txt";
        const ScopedEnv mode("CORVESSA_WINDOWS_TEST_CHILD", "grandchild:" + report.string());
        auto spawned = os::spawn_process(test_child_path());
        ASSERT_TRUE(spawned.ok()) << os::describe(spawned.error());
        child_.emplace(std::move(spawned.value()));
        root_.emplace(child_->id());
        const auto id = grandchild_id(report);
        ASSERT_TRUE(id.has_value()) << "the child did not start its grandchild";
        grandchild_pid_ = *id;
        grandchild_.emplace(grandchild_pid_);
        ASSERT_TRUE(grandchild_->running());
    }

    void TearDown() override {
        for (auto* process : {&root_, &grandchild_}) {
            if (process->has_value() && (*process)->running()) {
                TerminateProcess((*process)->handle.get(), 9);
            }
        }
    }

    TempDir dir_;
    std::optional<os::Child> child_;
    std::optional<Opened> root_;
    std::optional<Opened> grandchild_;
    long grandchild_pid_ = 0;
};

TEST_F(Win32ProcessTree, TheTreeHoldsTheChildAndItsGrandchildAndNothingElse) {
    EXPECT_TRUE(child_->tree_has(child_->id()));
    EXPECT_TRUE(child_->tree_has(grandchild_pid_));
    EXPECT_FALSE(child_->tree_has(static_cast<long>(GetCurrentProcessId())));
    EXPECT_FALSE(child_->tree_has(0));
}

TEST_F(Win32ProcessTree, TerminateEndsTheWholeTree) {
    const auto terminated = child_->terminate();
    ASSERT_TRUE(terminated.ok()) << os::describe(terminated.error());
    EXPECT_TRUE(root_->ends());
    EXPECT_TRUE(grandchild_->ends());
    EXPECT_EQ(child_->wait_for_tree_end(TREE_END_LIMIT), std::vector<os::ProcessName>{});

    // Ended, they are no longer of the tree, and ending it again is no error.
    EXPECT_FALSE(child_->tree_has(child_->id()));
    EXPECT_FALSE(child_->tree_has(grandchild_pid_));
    const auto again = child_->terminate();
    EXPECT_TRUE(again.ok()) << os::describe(again.error());
    const auto status = child_->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 1);
}

TEST_F(Win32ProcessTree, WaitingForTheTreesEndEndsWhatIsStillThere) {
    EXPECT_EQ(child_->wait_for_tree_end(TREE_END_LIMIT), std::vector<os::ProcessName>{});
    EXPECT_TRUE(root_->ends());
    EXPECT_TRUE(grandchild_->ends());
}

TEST_F(Win32ProcessTree, ReleasingTheRecordEndsNoProcess) {
    // A shell killed from outside releases its handles the same way: its backend runs on.
    child_.reset();
    EXPECT_TRUE(root_->running());
    EXPECT_TRUE(grandchild_->running());
}

TEST(Win32ProcessName, IsTheImagesFileNameOrEmptyForNoProcess) {
    EXPECT_EQ(os::process_name(static_cast<long>(GetCurrentProcessId())), "windows_tests.exe");

    const ScopedEnv mode("CORVESSA_WINDOWS_TEST_CHILD", "sleep");
    auto child = os::spawn_process(test_child_path());
    ASSERT_TRUE(child.ok()) << os::describe(child.error());
    EXPECT_EQ(os::process_name(child.value().id()), "windows_test_child.exe");
    ASSERT_TRUE(child.value().terminate().ok());
    ASSERT_TRUE(child.value().wait().ok());

    EXPECT_EQ(os::process_name(0), "");
    EXPECT_EQ(os::process_name(-1), "");
}

}  // namespace
