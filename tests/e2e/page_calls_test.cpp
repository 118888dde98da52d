// What the backend's page can call in the shell: nothing. The demo backend serves a page that
// calls into the shell as any page could and reports each outcome, which the backend prints on
// the shell's standard output.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "harness/shell_fixture.hpp"

namespace corvessa::e2e {
namespace {

const std::pair<std::string, std::string> PAGE_CALLS{"CORVESSA_DEMO_PAGE_CALLS", "1"};

std::string reported(const std::string& line) {
    return "demo-backend: page-call " + line + "\n";
}

class PageCallsEndToEnd : public ShellTest {};

TEST_F(PageCallsEndToEnd, TheBackendsPageIsRefusedEveryCall) {
    auto& shell = start_shell({.env = {PAGE_CALLS}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_text(Stream::out, reported("done"), WINDOW_TIMEOUT))
        << shell.output(Stream::out);

    const std::string out = shell.output(Stream::out);
    const std::string expected[] = {
        "window.inner_size rejected Command window.inner_size not allowed by ACL",
        "window.scale_factor rejected Command window.scale_factor not allowed by ACL",
        "window.title rejected Command window.title not allowed by ACL",
        "app.name rejected Command app.name not allowed by ACL",
        "path.join rejected Command path.join not allowed by ACL",
        "window.set_title rejected Command window.set_title not allowed by ACL",
        "log.write rejected Command log.write not allowed by ACL",
        "frobnicate rejected Command frobnicate not found",
        // The page finds no global object of the shell.
        "globals []",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(out.find(reported(line)), std::string::npos) << line << "\nin:\n" << out;
    }
    EXPECT_EQ(out.find(" resolved "), std::string::npos) << out;
    // The refused title change left the window as it was.
    EXPECT_EQ(x().find_windows("Corvessa").size(), 1U);
    EXPECT_TRUE(x().find_windows("Changed by the backend's page").empty());
}

}  // namespace
}  // namespace corvessa::e2e
