// The log file of the real shell: where it lives, how start-up treats a full file, and a log
// folder that cannot be made, which stops the application before any window or backend exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harness/shell_fixture.hpp"

namespace corvessa::e2e {
namespace {

class LogFileTest : public ShellTest {
  protected:
    void write_log(const std::string& content) {
        std::filesystem::create_directories(log_file().parent_path());
        std::ofstream(log_file(), std::ios::binary) << content;
    }

    // Starts the shell, waits for its window, then closes it the way a user does.
    void run_until_window_then_close() {
        auto& shell = start_shell();
        const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
        ASSERT_TRUE(window) << shell.output(Stream::err);
        ASSERT_TRUE(x().send_close_request(*window));
        const auto status = shell.wait_exit(EXIT_TIMEOUT);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->exited_with(0)) << shell.output(Stream::err);
    }
};

TEST_F(LogFileTest, AFullFileIsReplacedAtStartAndOneBelowTheLimitIsKept) {
    const struct {
        std::size_t size;
        bool replaced;
    } cases[] = {{40'000, true}, {39'999, false}};
    for (const auto& c : cases) {
        const std::string old(c.size, 'x');
        write_log(old);
        run_until_window_then_close();
        // A start that goes well writes no line, so the file is what start-up left.
        EXPECT_EQ(read_log(), c.replaced ? "" : old) << c.size;
    }
}

TEST_F(LogFileTest, ALogFolderThatCannotBeCreatedStopsTheApplication) {
    // A plain file where the data folder should be: no folder can be created under it.
    const auto blocker = temp() / "not-a-folder";
    std::ofstream(blocker) << "x";
    auto& shell = start_shell({.env = {{"XDG_DATA_HOME", blocker.string()}}});
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell kept running";
    EXPECT_TRUE(status->exited_with(101)) << status->describe();
    const std::string err = shell.output(Stream::err);
    EXPECT_EQ(err.rfind("running the application failed: ", 0), 0u) << err;
    EXPECT_NE(err.find("Not a directory (os error 20)"), std::string::npos) << err;
    EXPECT_FALSE(wait_for_backend(std::nullopt, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace corvessa::e2e
