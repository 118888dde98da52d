// The fault matrix: for each way the backend, its port, the log folder or the outside world can
// go wrong, what the user sees in the window, what the log file and the standard streams say,
// and which processes are left running. Every case drives the real shell with the demo backend
// (or a stand-in for someone else's server) in a network namespace of its own. The README's
// fault table says exactly what these tests check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "page_looks.hpp"
#include "shell_output.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

using test_support::read_file;

using Env = std::vector<std::pair<std::string, std::string>>;

// Deadlines only keep a broken run from hanging; none is a claim about speed. A start that never
// succeeds is given up a little after 30 s, five failed probes take up to 25 s, and two of these
// tests, each with an X server and a web engine, share two busy cores.
constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(150s);
// Long enough for a supervisor that went on probing to show it in health requests: a readiness
// wait probes every 300 ms, monitoring every 3 s.
constexpr auto QUIET_PERIOD = 4s;
// How long the processes left after a close are watched. Longer than RESTART_START_DELAY, so that
// a backend launched in the last moment would have been seen starting to listen.
constexpr auto LINGER_WATCH = 10s;
constexpr auto LINGER_POLL_INTERVAL = 100ms;
// Monitoring probes watched on a backend that answers just in time.
constexpr std::size_t WATCHED_PROBES = 4;

// Every launch of the demo backend first sleeps this long before it listens. After a restart
// the reconnecting notice therefore stays on screen for seconds, long enough to be captured on
// a busy machine, and a close request can be sent while the new backend is still starting.
const std::pair<std::string, std::string> RESTART_START_DELAY{"CORVESSA_DEMO_START_DELAY_MS",
                                                              "8000"};

const char* const BACKEND_FILE_NAME = "corvessa-backend";

// Lines that the demo backend prints on the shell's standard output.
const std::regex LISTENING(R"(demo-backend: listening on http://127\.0\.0\.1:8000 \(pid \d+\))");
const std::regex STARTING("demo-backend: waiting 8000 ms before listening .*");

// The shell's own records.
const char* const START_TIMEOUT_LINE = "backend did not become ready within 30s";
const char* const RESTARTING_LINE =
    "backend unresponsive after 5 checks; restarting backend process";
const char* const RESTARTED_LINE = "backend restarted successfully";

const std::vector<Record> START_FAILURE{{"ERROR", START_TIMEOUT_LINE}};

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The shell started through /bin/sh, which runs `prelude` inside the shell's network namespace
// (its loopback already up) and then becomes the shell: exec keeps the pid, so the backend is
// still the shell's own child. In the prelude $0 is the shell's path and $1, $2, ... are `args`.
ShellLaunch through_prelude(std::string_view prelude, const std::vector<std::string>& args) {
    ShellLaunch launch;
    launch.executable = "/bin/sh";
    launch.args = {"-c", "set -e\n" + std::string(prelude) + "\nexec \"$0\"",
                   built_shell().string()};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    return launch;
}

// The shell started in a private mount namespace too, after `mounts` has run there; in `mounts`
// $1 is the log folder, which exists. Nothing mounted there is seen outside the shell's
// processes, and it all goes when they end.
ShellLaunch with_log_folder_mounts(const std::filesystem::path& log_folder,
                                   std::string_view mounts) {
    // The inner script is handed over as an argument, so that no quoting nests.
    return through_prelude(R"(mkdir -p "$1"
exec unshare -m -- /bin/sh -c "set -e; $2; "'exec "$0"' "$0" "$1")",
                           {log_folder.string(), std::string(mounts)});
}

class FaultMatrixEndToEnd : public ShellTest {
  protected:
    // Waits until the started shell shows the demo backend's page; the window, or none.
    std::optional<WindowId> wait_for_backend_page(std::string_view what = "backend-page") {
        const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
        if (!window ||
            !shell().wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT) ||
            !wait_for_screen(*window, shows_demo_page, what)) {
            return std::nullopt;
        }
        return window;
    }

    // Demo backends running below this process: the shell's children, and those that the shell
    // left behind when it ended, which come back to this process.
    std::vector<pid_t> running_backends() {
        std::vector<pid_t> found;
        for (const pid_t parent : {::getpid(), shell().pid()}) {
            for (const pid_t child : child_pids(parent)) {
                const auto exe = process_exe(child);
                if (exe && exe->filename() == BACKEND_FILE_NAME && process_running(child)) {
                    found.push_back(child);
                }
            }
        }
        return found;
    }

    // Watches for a while that no demo backend runs; the first one seen, if any.
    std::optional<pid_t> backend_seen_within(std::chrono::milliseconds period) {
        std::optional<pid_t> seen;
        wait_until(
            [&] {
                if (const auto now = running_backends(); !now.empty()) {
                    seen = now.front();
                }
                return seen.has_value();
            },
            period, LINGER_POLL_INTERVAL);
        return seen;
    }

    // A file as the shell's processes see it, through their mount namespace.
    std::filesystem::path as_the_shell_sees(const std::filesystem::path& path) {
        return std::filesystem::path("/proc") / std::to_string(shell().pid()) / "root" /
               path.relative_path();
    }

    // Sends the close request and expects the shell to end normally.
    void close_window(WindowId window) {
        ASSERT_TRUE(x().send_close_request(window));
        const auto status = shell().wait_exit(EXIT_TIMEOUT);
        ASSERT_TRUE(status) << "the shell did not end after the close request";
        EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
    }
};

// ---------------------------------------------------------------------------------------------
// 1. The backend executable is missing.

TEST_F(FaultMatrixEndToEnd, MissingBackendEndsTheStart) {
    const auto shell_path = copy_layout(/*with_backend=*/false);
    x().watch_top_level_windows();
    auto& shell = start_shell({.executable = shell_path});
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end without its backend";
    EXPECT_EQ(*status, (ExitStatus{101, std::nullopt}));

    ASSERT_TRUE(shell.wait_for_end_of_output(EXIT_TIMEOUT));
    const std::string message =
        "failed to start backend at \"" +
        (shell_path.parent_path() / "backend" / BACKEND_FILE_NAME).string() +
        "\": No such file or directory (os error 2)";
    EXPECT_EQ(shell.output(Stream::err), message + "\n");
    // The log file was opened before the window was built: the message is its one record, and the
    // same line went to standard output, where nothing else was written.
    EXPECT_TRUE(std::filesystem::exists(log_file()));
    std::vector<std::string> lines;
    EXPECT_EQ(app_records(read_log(), &lines), (std::vector<Record>{{"ERROR", message}}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(read_log(), lines[0] + "\n");
    EXPECT_EQ(shell.output(Stream::out), lines[0] + "\n");
    // The main window was built before the launch failed, and went with the process.
    const auto created = x().created_top_level_windows();
    EXPECT_TRUE(std::any_of(created.begin(), created.end(), [](const auto& window) {
        return window.size == Size{1280, 800};
    }));
    EXPECT_TRUE(x().find_windows("Corvessa").empty());
    EXPECT_TRUE(running_backends().empty());
}

// ---------------------------------------------------------------------------------------------
// 2-6. A backend that never becomes ready: the start-failure notice a little after 30 s.

struct StartFailureCase {
    const char* name;
    Env env;
    // Printed by the demo backend once per launch.
    const char* launch_line;
    // Whether the backend process is still there when the shell has given up.
    bool backend_left_running;
};

void PrintTo(const StartFailureCase& fault, std::ostream* out) {
    *out << fault.name;
}

const char* const LISTENING_LINE = "demo-backend: listening on http://127.0.0.1:8000";

class StartFailureEndToEnd : public FaultMatrixEndToEnd,
                             public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureEndToEnd, ShowsTheStartFailureNoticeAndStopsSupervising) {
    const auto& fault = GetParam();
    auto& shell = start_shell({.env = fault.env});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    std::optional<pid_t> backend;
    if (fault.backend_left_running) {
        backend = wait_for_backend();
        ASSERT_TRUE(backend) << shell.output(Stream::err);
    }

    ASSERT_TRUE(wait_for_record(START_TIMEOUT_LINE, SUPERVISION_TIMEOUT));
    std::vector<std::string> lines;
    EXPECT_EQ(app_records(read_log(), &lines), START_FAILURE);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(app_records(shell.output(Stream::out)), START_FAILURE);
    EXPECT_NE(shell.output(Stream::out).find(lines.front() + "\n"), std::string::npos);
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));

    // Supervision has ended: no more probes, no relaunch.
    const auto probes = count_lines(shell.output(Stream::out), HEALTH_REQUEST);
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(count_lines(shell.output(Stream::out), HEALTH_REQUEST), probes);
    EXPECT_EQ(count_text(shell.output(Stream::out), fault.launch_line), 1U)
        << shell.output(Stream::out);
    EXPECT_FALSE(shell.has_exited());
    EXPECT_EQ(shell.output(Stream::err), "");
    if (fault.backend_left_running) {
        EXPECT_EQ(running_backends(), std::vector<pid_t>{*backend});
    } else {
        EXPECT_TRUE(running_backends().empty());
    }

    // The close request still ends everything.
    close_window(*window);
    if (backend) {
        const auto end = reap_adopted(*backend, EXIT_TIMEOUT);
        ASSERT_TRUE(end) << "the backend outlived the shell";
        EXPECT_EQ(end->signal, SIGKILL) << end->describe();
    }
    EXPECT_TRUE(running_backends().empty());
}

// A probe gives up after 2 s. HEALTH_DELAY_MS=2600 is safely beyond that; the backend's own
// late answer goes nowhere.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartFailureEndToEnd,
    ::testing::Values(
        StartFailureCase{"ExitsAtOnce",
                         {{"CORVESSA_DEMO_EXIT_AFTER_S", "0"}},
                         "demo-backend: exiting after 0 s (CORVESSA_DEMO_EXIT_AFTER_S)",
                         false},
        StartFailureCase{
            "Answers503", {{"CORVESSA_DEMO_NEVER_HEALTHY", "1"}}, LISTENING_LINE, true},
        StartFailureCase{
            "NeverReplies", {{"CORVESSA_DEMO_HANG_AFTER_S", "0"}}, LISTENING_LINE, true},
        StartFailureCase{
            "Answers500", {{"CORVESSA_DEMO_HEALTH_STATUS", "500"}}, LISTENING_LINE, true},
        StartFailureCase{"AnswersAfter2600ms",
                         {{"CORVESSA_DEMO_HEALTH_DELAY_MS", "2600"}},
                         LISTENING_LINE,
                         true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// 6. A backend that answers just in time: 1.5 s of the probe's 2 s. The half second left covers
// connecting, sending and a busy machine's scheduling; an answer at 1.9 s would be a test of the
// machine's load, not of the shell.

TEST_F(FaultMatrixEndToEnd, SlowButInTimeAnswersKeepTheBackendPage) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_HEALTH_DELAY_MS", "1500"}}});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);

    // One probe more than watched: the next probe starts only after the one before has ended, so
    // by then every watched probe has had its answer.
    const auto probes = count_lines(shell.output(Stream::out), HEALTH_REQUEST);
    ASSERT_TRUE(shell.wait_for_output(
        Stream::out,
        [&](std::string_view out) {
            return count_lines(std::string(out), HEALTH_REQUEST) >= probes + WATCHED_PROBES + 1;
        },
        SUPERVISION_TIMEOUT));
    EXPECT_TRUE(app_records(read_log()).empty()) << read_log();
    EXPECT_TRUE(app_records(shell.output(Stream::out)).empty());
    EXPECT_EQ(shell.output(Stream::err), "");
    EXPECT_EQ(running_backends(), std::vector<pid_t>{*backend});
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page-still"));
}

// ---------------------------------------------------------------------------------------------
// 7-8. A backend that fails while it is watched: five warnings, the reconnecting notice, a new
// backend process, the info record and the backend's page again.

enum class MonitoredFault { killed, hanging };

struct RestartCase {
    const char* name;
    MonitoredFault fault;
};

void PrintTo(const RestartCase& fault, std::ostream* out) {
    *out << fault.name;
}

class MonitoredFaultEndToEnd : public FaultMatrixEndToEnd,
                               public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MonitoredFaultEndToEnd, RestartsTheBackendAndShowsItsPageAgain) {
    auto& shell = start_shell({.env = {RESTART_START_DELAY}});
    const auto first = wait_for_backend();
    ASSERT_TRUE(first) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);

    switch (GetParam().fault) {
        case MonitoredFault::killed:
            ASSERT_EQ(::kill(*first, SIGKILL), 0);
            break;
        case MonitoredFault::hanging:
            ASSERT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/api/hang", "POST"),
                      202);
            break;
    }

    ASSERT_TRUE(shell.wait_for_text(Stream::out, RESTARTING_LINE, SUPERVISION_TIMEOUT));
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_demo_page, "reconnecting-notice"));
    const auto second = wait_for_backend(first);
    ASSERT_TRUE(second) << shell.output(Stream::err);
    EXPECT_FALSE(process_running(*first));

    ASSERT_TRUE(shell.wait_for_text(Stream::out, RESTARTED_LINE, SUPERVISION_TIMEOUT));
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page-again"));
    // The page was asked for again, from the new process: the old one is gone.
    EXPECT_EQ(count_lines(shell.output(Stream::out), PAGE_REQUEST), 2U);
    EXPECT_EQ(count_lines(shell.output(Stream::out), LISTENING), 2U);

    std::vector<std::string> lines;
    EXPECT_EQ(app_records(read_log(), &lines), ONE_RESTART);
    for (const auto& line : lines) {
        EXPECT_NE(shell.output(Stream::out).find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(shell.output(Stream::err), "");
    EXPECT_EQ(running_backends(), std::vector<pid_t>{*second});
}

INSTANTIATE_TEST_SUITE_P(Faults, MonitoredFaultEndToEnd,
                         ::testing::Values(RestartCase{"KilledFromOutside", MonitoredFault::killed},
                                           RestartCase{"Hanging", MonitoredFault::hanging}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// 9. Someone else already serves 127.0.0.1:8000 when the shell starts. Whatever it answers, its
// pages are never shown as the app's: the shell looks up who holds the port before it points the
// window there.

// The foreign server's page.
const char* const FOREIGN_INDEX =
    "<!doctype html><html><head><title>Someone else</title><style>html, body { margin: 0; "
    "height: 100%; background: #2d6a4f; }</style></head><body></body></html>\n";
const char* const CANNOT_LISTEN_LINE = "demo-backend: cannot listen on 127.0.0.1:8000\n";
const char* const FOREIGN_HEALTH_REQUEST = "\"GET /api/health HTTP/1.1\"";

struct ForeignServerCase {
    const char* name;
    bool serves_health;  // a file at /api/health, so that the health request gets 200, else 404
};

void PrintTo(const ForeignServerCase& fault, std::ostream* out) {
    *out << fault.name;
}

class ForeignServerEndToEnd : public FaultMatrixEndToEnd,
                              public ::testing::WithParamInterface<ForeignServerCase> {
  protected:
    void SetUp() override {
        FaultMatrixEndToEnd::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const char* tool : {"/usr/bin/python3", "/usr/bin/curl"}) {
            if (!std::filesystem::exists(tool)) {
                GTEST_SKIP() << "this case needs " << tool
                             << " (tools/install-deps.sh --test installs it)";
            }
        }
    }

    // Starts Python's plain file server on 127.0.0.1:8000 in the shell's namespace, waits until
    // it answers, then starts the shell. Its request log goes to `foreign_log()`.
    Subprocess& start_shell_after_foreign_server(bool serves_health) {
        const auto root = temp() / "foreign";
        write_text(root / "index.html", FOREIGN_INDEX);
        if (serves_health) {
            write_text(root / "api" / "health", "ok\n");
        }
        return start_shell(through_prelude(
            R"(/usr/bin/python3 -m http.server 8000 --bind 127.0.0.1 --directory "$1" >"$2" 2>&1 &
echo $! >"$3"
tries=0
until /usr/bin/curl --silent --noproxy '*' --output /dev/null http://127.0.0.1:8000/ready-check; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || exit 97
    sleep 0.1
done)",
            {root.string(), foreign_log().string(), (temp() / "foreign.pid").string()}));
    }

    std::filesystem::path foreign_log() const { return temp() / "foreign.log"; }
    std::string foreign_pid() const {
        auto text = read_file(temp() / "foreign.pid");
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
};

TEST_P(ForeignServerEndToEnd, TheForeignServerIsNeverShownAsTheApp) {
    auto& shell = start_shell_after_foreign_server(GetParam().serves_health);
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);

    // Our backend cannot bind the port and ends at once.
    ASSERT_TRUE(shell.wait_for_text(Stream::err, CANNOT_LISTEN_LINE, SUPERVISION_TIMEOUT))
        << shell.output(Stream::err);
    ASSERT_TRUE(wait_until([&] { return running_backends().empty(); }, BACKEND_TIMEOUT));

    if (GetParam().serves_health) {
        // The foreign server's 200 makes the port look ready, but the port is not the backend's:
        // one error names the holder, the start-failure notice is shown and supervision ends.
        const std::vector<Record> held{{"ERROR", "127.0.0.1:8000 is held by process " +
                                                     foreign_pid() +
                                                     " (python3), not by the backend"}};
        ASSERT_TRUE(wait_for_record(held.front().message, SUPERVISION_TIMEOUT)) << read_log();
        EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));
        const auto probes = count_text(read_file(foreign_log()), FOREIGN_HEALTH_REQUEST);
        std::this_thread::sleep_for(QUIET_PERIOD);
        EXPECT_EQ(count_text(read_file(foreign_log()), FOREIGN_HEALTH_REQUEST), probes);
        // The window never asked the foreign server for a page.
        EXPECT_EQ(count_text(read_file(foreign_log()), "\"GET / HTTP/1.1\""), 0U)
            << read_file(foreign_log());
        EXPECT_EQ(app_records(read_log()), held);
    } else {
        // 404 is no answer: the start fails as with a backend that never becomes ready.
        ASSERT_TRUE(wait_for_record(START_TIMEOUT_LINE, SUPERVISION_TIMEOUT));
        EXPECT_EQ(app_records(read_log()), START_FAILURE);
        EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));
        EXPECT_GT(count_text(read_file(foreign_log()), "\"GET /api/health HTTP/1.1\" 404"), 0U);
    }

    // Only one backend was ever launched, and none runs; the shell and the foreign server do.
    EXPECT_EQ(shell.output(Stream::err), CANNOT_LISTEN_LINE);
    EXPECT_TRUE(running_backends().empty());
    EXPECT_FALSE(shell.has_exited());
    EXPECT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/"), 200);
}

INSTANTIATE_TEST_SUITE_P(Faults, ForeignServerEndToEnd,
                         ::testing::Values(ForeignServerCase{"AnsweringHealth", true},
                                           ForeignServerCase{"NotAnsweringHealth", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// 10. The log folder cannot be used at start. The tests run as root, whom file modes do not stop,
// so the folder is made unusable in ways that stop root too.

struct LogFolderCase {
    const char* name;
    bool read_only_mount;  // else a plain file stands where the folder belongs
    const char* error;     // how the start failure describes the system's error
};

void PrintTo(const LogFolderCase& fault, std::ostream* out) {
    *out << fault.name;
}

class UnusableLogFolderEndToEnd : public FaultMatrixEndToEnd,
                                  public ::testing::WithParamInterface<LogFolderCase> {};

TEST_P(UnusableLogFolderEndToEnd, FailsTheStartBeforeAnyWindowOrBackend) {
    const auto folder = log_file().parent_path();
    x().watch_top_level_windows();
    if (GetParam().read_only_mount) {
        start_shell(with_log_folder_mounts(folder, R"(mount -t tmpfs -o ro,size=16k tmpfs "$1")"));
    } else {
        write_text(folder, "not a folder\n");
        start_shell();
    }
    auto& shell = this->shell();
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end";
    EXPECT_EQ(*status, (ExitStatus{101, std::nullopt}));

    ASSERT_TRUE(shell.wait_for_end_of_output(EXIT_TIMEOUT));
    EXPECT_EQ(
        shell.output(Stream::err),
        std::string("running the application failed: initialising the plugin \"log\" failed: ") +
            GetParam().error + "\n");
    EXPECT_EQ(shell.output(Stream::out), "");
    for (const auto& window : x().created_top_level_windows()) {
        EXPECT_FALSE(window.mapped) << "window " << window.id << " was shown";
        EXPECT_NE(window.size, (Size{1280, 800})) << "the main window was built";
    }
    EXPECT_TRUE(running_backends().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, UnusableLogFolderEndToEnd,
                         ::testing::Values(LogFolderCase{"FileInPlaceOfTheFolder", false,
                                                         "Not a directory (os error 20)"},
                                           LogFolderCase{"ReadOnlyMount", true,
                                                         "Read-only file system (os error 30)"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// 11. The disk under the log file is full: a 64 KiB tmpfs on the log folder, filled up before the
// shell starts. Opening (creating) the file still works; every write fails.

TEST_F(FaultMatrixEndToEnd, FullDiskUnderTheLogFileKeepsLinesPendingAndReportsEachRecord) {
    const auto folder = log_file().parent_path();
    auto& shell = start_shell(with_log_folder_mounts(
        folder,
        R"(mount -t tmpfs -o size=64k tmpfs "$1"; dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true)"));
    const auto first = wait_for_backend();
    ASSERT_TRUE(first) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto log = as_the_shell_sees(log_file());
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(std::filesystem::file_size(log), 0U);

    // Records are forced by a backend that dies: five warnings, the restart, the info record.
    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(shell.wait_for_text(Stream::out, RESTARTED_LINE, SUPERVISION_TIMEOUT))
        << shell.output(Stream::err);
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page-again"));

    // Standard output has every line; each one's failure is reported on standard error.
    std::vector<std::string> lines;
    EXPECT_EQ(app_records(shell.output(Stream::out), &lines), ONE_RESTART);
    ASSERT_EQ(lines.size(), ONE_RESTART.size());
    ASSERT_TRUE(shell.wait_for_text(Stream::err, lines.back(), EXIT_TIMEOUT));
    const auto err = shell.output(Stream::err);
    for (const auto& line : lines) {
        EXPECT_NE(
            err.find("Error performing logging.\n\tattempted to log: " + line + "\n\trecord: "),
            std::string::npos)
            << line;
    }
    EXPECT_GE(count_text(err, "Error performing logging.\n"), lines.size());
    EXPECT_EQ(count_text(err, "Error performing logging.\n"),
              count_text(err, "\tlogging error: No space left on device (os error 28)"))
        << err;
    EXPECT_EQ(std::filesystem::file_size(log), 0U);

    // Once there is room again, the next record writes every pending line ahead of its own, as
    // standard output had them.
    std::filesystem::remove(as_the_shell_sees(folder / "filler"));
    const auto second = wait_for_backend(first);
    ASSERT_TRUE(second);
    ASSERT_EQ(::kill(*second, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return app_records(read_file(log)).size() > lines.size(); },
                           SUPERVISION_TIMEOUT, LOG_POLL_INTERVAL))
        << shell.output(Stream::err);
    std::vector<std::string> file_lines;
    const auto file_records = app_records(read_file(log), &file_lines);
    ASSERT_GT(file_lines.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(file_lines.begin(), file_lines.begin() + lines.size()),
              lines);
    EXPECT_EQ(file_records[lines.size()], (Record{"WARN", "backend health check failed (1/5)"}));
    EXPECT_FALSE(shell.has_exited());
}

// ---------------------------------------------------------------------------------------------
// 12. The window is closed while a hung backend is being restarted: no backend survives, neither
// the old one nor one launched by the restart.

enum class CloseMoment { at_restart_record, while_new_backend_starts };

struct CloseDuringRestartCase {
    const char* name;
    CloseMoment moment;
};

void PrintTo(const CloseDuringRestartCase& fault, std::ostream* out) {
    *out << fault.name;
}

class CloseDuringRestartEndToEnd : public FaultMatrixEndToEnd,
                                   public ::testing::WithParamInterface<CloseDuringRestartCase> {};

TEST_P(CloseDuringRestartEndToEnd, LeavesNoBackendRunning) {
    auto& shell = start_shell({.env = {RESTART_START_DELAY}});
    const auto first = wait_for_backend();
    ASSERT_TRUE(first) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/api/hang", "POST"), 202);

    ASSERT_TRUE(shell.wait_for_text(Stream::out, RESTARTING_LINE, SUPERVISION_TIMEOUT));
    std::optional<pid_t> second;
    if (GetParam().moment == CloseMoment::while_new_backend_starts) {
        second = wait_for_backend(first);
        ASSERT_TRUE(second);
        ASSERT_TRUE(shell.wait_for_output(
            Stream::out,
            [](std::string_view out) { return count_lines(std::string(out), STARTING) == 2; },
            BACKEND_TIMEOUT));
    }
    close_window(*window);

    EXPECT_FALSE(backend_seen_within(LINGER_WATCH));
    EXPECT_FALSE(process_running(*first));
    if (second) {
        const auto end = reap_adopted(*second, EXIT_TIMEOUT);
        ASSERT_TRUE(end) << "the new backend outlived the shell";
        EXPECT_EQ(end->signal, SIGKILL) << end->describe();
    }
    // Only the first backend ever listened, and the restart never completed.
    EXPECT_EQ(count_lines(shell.output(Stream::out), LISTENING), 1U);
    EXPECT_EQ(shell.output(Stream::out).find(RESTARTED_LINE), std::string::npos);
    EXPECT_EQ(shell.output(Stream::err), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CloseDuringRestartEndToEnd,
    ::testing::Values(CloseDuringRestartCase{"AtTheRestartRecord", CloseMoment::at_restart_record},
                      CloseDuringRestartCase{"WhileTheNewBackendStarts",
                                             CloseMoment::while_new_backend_starts}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// 13. The shell is killed from outside: nothing terminates the backend, which keeps running and
// answering. This test then ends it.

TEST_F(FaultMatrixEndToEnd, ShellKilledFromOutsideLeavesTheBackendRunning) {
    auto& shell = start_shell();
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);

    ASSERT_EQ(::kill(shell.pid(), SIGKILL), 0);
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGKILL) << status->describe();
    EXPECT_TRUE(wait_until([&] { return !x().window_exists(*window); }, WINDOW_TIMEOUT));

    // Orphaned, the backend now belongs to this process, and it still serves.
    std::this_thread::sleep_for(QUIET_PERIOD);
    ASSERT_TRUE(process_running(*backend));
    EXPECT_EQ(read_proc_stat(*backend).value_or(ProcStat{}).ppid, ::getpid());
    const auto requests = count_lines(shell.output(Stream::out), HEALTH_REQUEST);
    EXPECT_EQ(http_status_in_namespace_of(*backend, "http://127.0.0.1:8000/api/health"), 200);
    // Its output still reaches the pipe that the shell was given.
    EXPECT_TRUE(shell.wait_for_output(
        Stream::out,
        [&](std::string_view out) {
            return count_lines(std::string(out), HEALTH_REQUEST) == requests + 1;
        },
        BACKEND_TIMEOUT));
    EXPECT_TRUE(app_records(read_log()).empty());

    ASSERT_EQ(::kill(*backend, SIGKILL), 0);
    const auto end = reap_adopted(*backend, EXIT_TIMEOUT);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, SIGKILL);
}

}  // namespace
}  // namespace corvessa::e2e

// ---------------------------------------------------------------------------------------------
// 17. The shell is asked to end politely: SIGTERM (a logout, kill, a process manager), SIGINT
// (Ctrl+C in its terminal) or SIGHUP (its terminal gone). That is the user's close: the backend
// ends, the window closes and the status is 0, with one record naming the signal.

namespace corvessa::e2e {
namespace {

struct PoliteEndCase {
    const char* name;
    int signal;
};

void PrintTo(const PoliteEndCase& fault, std::ostream* out) {
    *out << fault.name;
}

class PoliteEndEndToEnd : public FaultMatrixEndToEnd,
                          public ::testing::WithParamInterface<PoliteEndCase> {};

TEST_P(PoliteEndEndToEnd, EndsTheBackendAndTheShellAsTheUsersCloseDoes) {
    auto& shell = start_shell();
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << shell.output(Stream::err);

    ASSERT_EQ(::kill(shell.pid(), GetParam().signal), 0);
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after " << GetParam().name;
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));

    const auto end = reap_adopted(*backend, EXIT_TIMEOUT);
    ASSERT_TRUE(end) << "the backend outlived the shell";
    EXPECT_EQ(end->signal, SIGKILL) << end->describe();
    EXPECT_FALSE(backend_seen_within(QUIET_PERIOD));
    EXPECT_FALSE(x().window_exists(*window));
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{
                  {"INFO", "received " + std::string(GetParam().name) + "; closing the window"}}));
    EXPECT_EQ(shell.output(Stream::err), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, PoliteEndEndToEnd,
                         ::testing::Values(PoliteEndCase{"SIGTERM", SIGTERM},
                                           PoliteEndCase{"SIGINT", SIGINT},
                                           PoliteEndCase{"SIGHUP", SIGHUP}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvessa::e2e
