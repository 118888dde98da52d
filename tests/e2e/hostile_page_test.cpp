// What a hostile or broken backend page tries, and what an ordinary desktop brings along: the demo
// backend serves pages that try to save files and to embed frames, and the shell runs with a proxy
// in its environment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness/shell_fixture.hpp"
#include "page_looks.hpp"
#include "shell_output.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

using test_support::read_file;

std::string reported(const std::string& line) {
    return "demo-backend: page-call " + line + "\n";
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file of the user's own under `home`, with its content. The web engine's cache and
// settings folders (XDG_CACHE_HOME and XDG_CONFIG_HOME point there) are its own.
std::map<std::string, std::string> user_files(const std::filesystem::path& home) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(home)) {
        return files;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(home);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto relative = std::filesystem::relative(it->path(), home).string();
        if (relative == ".cache" || relative == ".config") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            files[relative] = read_file(it->path());
        } else if (!it->is_directory()) {
            files[relative] = "(not a regular file)";
        }
    }
    return files;
}

class HostilePageEndToEnd : public ShellTest {};

// The page makes the window fetch an attachment named like a file the user has, content the
// window cannot show, and a link with a download attribute. Nothing in the user's folders is
// created, changed or removed.
TEST_F(HostilePageEndToEnd, APageCannotSaveOrRemoveFilesInTheUsersFolders) {
    const auto home = temp() / "home";
    write_text(home / "Downloads" / "thesis.odt", "the user's thesis\n");
    write_text(home / "thesis.odt", "another copy of the thesis\n");
    write_text(home / "notes.txt", "the user's notes\n");
    const auto before = user_files(home);

    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_DOWNLOADS", "1"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_text(Stream::out, reported("done"), PAINT_TIMEOUT))
        << shell.output(Stream::out);
    const std::string out = shell.output(Stream::out);
    // The tries reached the backend: the window asked for every one of them.
    for (const char* request : {"GET /dl\n", "GET /dl-binary\n"}) {
        EXPECT_NE(out.find(std::string("demo-backend: ") + request), std::string::npos) << out;
    }
    // The page stayed where it was: its script ran on after every try to report.
    EXPECT_EQ(user_files(home), before);
}

// The web view reaches the backend directly whatever proxy the environment names, as the health
// probe does; the user's proxy stays in force for every other host.
TEST_F(HostilePageEndToEnd, AProxyInTheEnvironmentDoesNotHideTheBackend) {
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "all_proxy"}) {
        SCOPED_TRACE(variable);
        // Nothing listens on port 9: a request sent to the proxy fails at once.
        auto& shell = start_shell({.env = {{variable, "http://127.0.0.1:9"}}});
        const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
        ASSERT_TRUE(window) << shell.output(Stream::err);
        EXPECT_TRUE(shell.wait_for_text(Stream::out, "demo-backend: GET /\n", PAINT_TIMEOUT))
            << shell.output(Stream::out);
        EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "page-behind-proxy"));
        ASSERT_TRUE(x().send_close_request(*window));
        ASSERT_TRUE(shell.wait_exit(EXIT_TIMEOUT));
    }
}

// Frames of a page load as the rest of its content does: a srcdoc frame, a data: frame and a frame
// of another host. The frame of the other host gets nothing from the shell.
TEST_F(HostilePageEndToEnd, ABackendPageEmbedsFramesThatGetNothingFromTheShell) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_FRAMES", "1"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_text(Stream::out, reported("done"), PAINT_TIMEOUT))
        << shell.output(Stream::out);
    const std::string out = shell.output(Stream::out);
    for (const std::string line :
         {"frame srcdoc http://127.0.0.1:8000", "frame data null",
          "frame other http://localhost:8000",
          "frame call rejected Command window.inner_size not allowed by ACL"}) {
        EXPECT_NE(out.find(reported(line)), std::string::npos) << line << "\nin:\n" << out;
    }
}

// What a live backend page tries in order to take the window away from itself: each address
// is refused before anything of it is shown, and the page goes on, its script still running.
// Addresses without a host commit at once, with no response to refuse; the loading page and the
// shell's other pages are the shell's own, which only the shell navigates to, by no link, script,
// form or history step of a backend page.
struct LeaveCase {
    const char* attempt;  // way:target, as the demo backend's CORVESSA_DEMO_LEAVE reads it
};

const std::vector<LeaveCase> LEAVE_CASES{
    {"script:about:blank"},
    {"link:about:blank"},
    {"link:about:srcdoc"},
    {"form:about:blank"},
    {"script:about:blank#top"},
    {"script:data:text/html,<p>data</p>"},
    {"script:file:///etc/hostname"},
    {"script:blob"},
    {"script:javascript:void(0)"},
    {"script:http://localhost:8000/"},
    {"link:http://example.com/"},
    {"history:back"},
    {"history:go-1"},
    {"script:corvessa://localhost/index.html"},
    {"link:corvessa://localhost/index.html"},
    {"form:corvessa://localhost/index.html"},
    {"script:corvessa://localhost/missing.html"},
    {"link:asset://localhost/index.html"},
};

TEST_F(HostilePageEndToEnd, APageCannotLeaveForAnAddressOfNoHostNorGoBackToTheLoadingPage) {
    std::string tries;
    for (const auto& one : LEAVE_CASES) {
        tries += std::string(one.attempt) + " ";
    }
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_LEAVE", tries}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const bool done = shell.wait_for_text(Stream::out, reported("done"), PAINT_TIMEOUT);
    const std::string out = shell.output(Stream::out);
    for (const auto& one : LEAVE_CASES) {
        EXPECT_NE(out.find(reported(std::string("still here after ") + one.attempt +
                                    " at http://127.0.0.1:8000/")),
                  std::string::npos)
            << one.attempt << "\nin:\n"
            << out;
    }
    EXPECT_TRUE(done) << out;
    // One page all along, never loaded again. (A refused address of the backend's host may still
    // be asked for: what the window shows is what counts.)
    EXPECT_EQ(count_text(out, reported("page loaded")), 1u) << out;
}

// A script's "about:srcdoc" is let through, since a srcdoc frame loads the same, and commits in the
// main frame: the window shows the backend's page again at once. A page that does so at every
// load cannot keep the window at it: the fourth time within a minute, the window gives up as after
// its engine's failures and shows the start-failure notice.
TEST_F(HostilePageEndToEnd, APageThatKeepsLeavingForSrcdocEndsOnTheStartFailureNotice) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_LEAVE", "script:about:srcdoc"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const std::string replaced =
        "[webshell][WARN] window \"main\": its page was replaced by \"about:srcdoc\", an address "
        "the window does not show; ";
    ASSERT_TRUE(
        wait_for_record("the web engine of window \"main\" kept failing; showing the "
                        "start-failure notice",
                        PAINT_TIMEOUT))
        << read_log();
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));
    const std::string log = read_log();
    EXPECT_EQ(count_text(log, replaced + "showing its page again"), 3u) << log;
    EXPECT_EQ(count_text(log, replaced + "after 3 such replacements within 60s its page is no "
                                         "longer brought back"),
              1u)
        << log;
    // Each time, the page was shown again and ran its script from the start.
    EXPECT_EQ(count_text(shell.output(Stream::out), reported("page loaded")), 4u)
        << shell.output(Stream::out);
}

}  // namespace
}  // namespace corvessa::e2e
