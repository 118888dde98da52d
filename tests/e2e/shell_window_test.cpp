// The main window: its title, size and minimum size, the loading page it opens on, and how a
// close request ends the program, with and without command-line arguments; and the start-up
// failure when there is no display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "page_looks.hpp"

namespace corvessa::e2e {
namespace {

// A backend that never answers keeps the loading page in place.
const std::pair<std::string, std::string> NEVER_HEALTHY{"CORVESSA_DEMO_NEVER_HEALTHY", "1"};

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const ArgumentsCase& arguments, std::ostream* out) {
    *out << arguments.name;
}

class MainWindowEndToEnd : public ShellTest, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(MainWindowEndToEnd, OpensOnTheLoadingPageAndEndsOnACloseRequest) {
    auto& shell = start_shell({.args = GetParam().args, .env = {NEVER_HEALTHY}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    EXPECT_EQ(x().find_windows("Corvessa").size(), 1U);
    EXPECT_EQ(x().inner_size(*window), (Size{1280, 800}));
    EXPECT_EQ(x().min_size(*window), (Size{960, 600}));

    const auto loading = wait_for_screen(*window, shows_loading_page, "loading-page");
    ASSERT_TRUE(loading) << "the loading page was not painted";
    // The spinner turns, so the page changes by itself while it stays the loading page.
    EXPECT_TRUE(wait_for_screen(
        *window, [&](const Image& now) { return shows_loading_page(now) && now != *loading; },
        "spinner-turning"));

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
}

// The program reads no argument, also none that the toolkit would otherwise take for itself
// (such as a display of its own).
INSTANTIATE_TEST_SUITE_P(
    Arguments, MainWindowEndToEnd,
    ::testing::Values(ArgumentsCase{"None", {}}, ArgumentsCase{"Unknown", {"--foo", "bar"}},
                      ArgumentsCase{"ToolkitOptions", {"--display=:999", "--name=other"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class NoDisplayEndToEnd : public ShellTest {};

TEST_F(NoDisplayEndToEnd, PrintsOneLineAndFails) {
    auto& shell = start_shell({.env = {NEVER_HEALTHY}, .display = false});
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end without a display";
    ASSERT_TRUE(status->code) << status->describe();
    EXPECT_NE(*status->code, 0);

    ASSERT_TRUE(shell.wait_for_end_of_output(EXIT_TIMEOUT));
    const auto err = shell.output(Stream::err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "expected one line, got:\n" << err;
    std::string lower = err;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(lower.find("display"), std::string::npos) << err;
    // Nothing was launched: a backend would have come back to this process as an orphan.
    for (const pid_t child : child_pids(::getpid())) {
        const auto exe = process_exe(child);
        EXPECT_FALSE(exe && exe->filename() == "corvessa-backend");
    }
}

}  // namespace
}  // namespace corvessa::e2e
