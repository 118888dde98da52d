// Backends as real apps ship them are trees of processes: a launcher script that starts its
// server without exec, a development server that serves from a child of its reloader, a server
// with workers. The servers here are Debian's, written by no one here. Closing the window ends
// the whole tree, and a restart replaces a hung tree whole, so the new backend gets the port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "shell_output.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

using test_support::read_file;

// Deadlines only keep a broken run from hanging. Five failed probes take up to 25 s, a Python
// server a few seconds to start, and two of these tests share two busy cores.
constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(150s);
constexpr auto TREE_POLL_INTERVAL = std::chrono::milliseconds(100ms);

// What the servers write for the window's request of the backend's page.
constexpr std::string_view PAGE_SERVED = "\"GET / HTTP/1.1\" 200";

// A small app for Flask and gunicorn alike: the health endpoint and a page.
constexpr std::string_view FLASK_APP = R"(from flask import Flask

app = Flask(__name__)


@app.route("/api/health")
def health():
    return "ok"


@app.route("/")
def index():
    return "<!doctype html><title>tree</title><body>served by a tree</body>"


if __name__ == "__main__":
    app.run(host="127.0.0.1", port=8000, debug=True, use_reloader=True)
)";

struct TreeCase {
    const char* name;
    const char* program;  // what the case needs installed
    // The body of the backend's launcher, run by /bin/sh in the backend folder, after it has
    // written its pid (the leader of the tree) to backend.pid. Requests go to requests.log.
    const char* launcher;
    std::size_t members;  // processes of the tree once it serves
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

const TreeCase TREE_CASES[] = {
    {"ShellLauncherWithoutExec", "/usr/bin/python3",
     "cd www\n/usr/bin/python3 -m http.server 8000 --bind 127.0.0.1 2>>../requests.log\n", 2},
    {"FlaskDebugServerWithReloader", "/usr/lib/python3/dist-packages/flask/__init__.py",
     "exec /usr/bin/python3 app.py 2>>requests.log\n", 2},
    {"GunicornWithTwoWorkers", "/usr/bin/gunicorn",
     "exec /usr/bin/gunicorn --workers 2 --bind 127.0.0.1:8000 --access-logfile requests.log "
     "app:app 2>>server.log\n",
     3},
};

class BackendTreeEndToEnd : public ShellTest, public ::testing::WithParamInterface<TreeCase> {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const char* needed : {GetParam().program, "/usr/bin/curl"}) {
            if (!std::filesystem::exists(needed)) {
                GTEST_SKIP() << "this case needs " << needed
                             << " (tools/install-deps.sh --test installs it)";
            }
        }
    }

    // The shell copied beside the case's backend, started with a keeper process in its network
    // namespace that outlives it, so that the port can be looked at after the shell has ended.
    Subprocess& start_shell_on_tree() {
        const auto shell_path = copy_layout(false);
        backend_dir_ = shell_path.parent_path() / "backend";
        std::filesystem::create_directories(backend_dir_ / "www" / "api");
        std::ofstream(backend_dir_ / "www" / "api" / "health") << "ok\n";
        std::ofstream(backend_dir_ / "www" / "index.html") << "<!doctype html><body>tree</body>";
        std::ofstream(backend_dir_ / "app.py") << FLASK_APP;
        const auto launcher = backend_dir_ / "corvessa-backend";
        std::ofstream(launcher) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\necho $$ >backend.pid.tmp\n"
                                   "mv backend.pid.tmp backend.pid\n"
                                << GetParam().launcher;
        std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

        ShellLaunch launch;
        launch.executable = "/bin/sh";
        launch.args = {"-c", "sleep 600 & echo $! >\"$1\"; exec \"$0\"", shell_path.string(),
                       (temp() / "keeper.pid").string()};
        return start_shell(launch);
    }

    // The leader of the backend's tree as its launcher wrote it, once it differs from `other_than`.
    std::optional<pid_t> wait_for_leader(std::optional<pid_t> other_than = std::nullopt) {
        std::optional<pid_t> leader;
        wait_until(
            [&] {
                const auto text = read_file(backend_dir_ / "backend.pid");
                if (text.empty()) {
                    return false;
                }
                const auto pid = static_cast<pid_t>(std::stol(text));
                if (other_than && pid == *other_than) {
                    return false;
                }
                leader = pid;
                return true;
            },
            SUPERVISION_TIMEOUT, TREE_POLL_INTERVAL);
        return leader;
    }

    // The running processes of the tree that `leader` leads.
    static std::vector<pid_t> tree_of(pid_t leader) {
        std::vector<pid_t> members;
        for (const pid_t pid : descendant_pids(::getpid())) {
            const auto stat = read_proc_stat(pid);
            if (stat && stat->pgrp == leader && process_running(pid)) {
                members.push_back(pid);
            }
        }
        return members;
    }

    // Waits until the tree has all its processes and has served the window its page.
    std::vector<pid_t> wait_until_served(pid_t leader, std::size_t pages) {
        std::vector<pid_t> members;
        wait_until(
            [&] {
                members = tree_of(leader);
                return members.size() >= GetParam().members &&
                       count_text(read_file(backend_dir_ / "requests.log"), PAGE_SERVED) >= pages;
            },
            SUPERVISION_TIMEOUT, TREE_POLL_INTERVAL);
        return members;
    }

    pid_t keeper() const { return static_cast<pid_t>(std::stol(read_file(temp() / "keeper.pid"))); }

    std::string server_output() const {
        return read_file(backend_dir_ / "requests.log") + read_file(backend_dir_ / "server.log");
    }

  private:
    std::filesystem::path backend_dir_;
};

TEST_P(BackendTreeEndToEnd, ClosingTheWindowEndsEveryProcessOfTheTreeAndFreesThePort) {
    auto& shell = start_shell_on_tree();
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto leader = wait_for_leader();
    ASSERT_TRUE(leader);
    const auto members = wait_until_served(*leader, 1);
    ASSERT_GE(members.size(), GetParam().members) << server_output();
    // The port is the backend's: its page was shown, with no record about who holds the port.
    EXPECT_TRUE(app_records(read_log()).empty()) << read_log();

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));

    // The close waited for the tree: nothing of it is left the moment the shell has ended.
    for (const pid_t pid : members) {
        EXPECT_FALSE(process_running(pid)) << pid;
    }
    EXPECT_TRUE(tree_of(*leader).empty());
    EXPECT_EQ(http_status_in_namespace_of(keeper(), "http://127.0.0.1:8000/api/health"), 0);
    EXPECT_TRUE(app_records(read_log()).empty()) << read_log();
}

TEST_P(BackendTreeEndToEnd, ARestartReplacesAHungTreeWhole) {
    auto& shell = start_shell_on_tree();
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto first = wait_for_leader();
    ASSERT_TRUE(first);
    const auto old_members = wait_until_served(*first, 1);
    ASSERT_GE(old_members.size(), GetParam().members) << server_output();

    // Every process of the tree stops: the port stays held, and nothing answers on it.
    for (const pid_t pid : old_members) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    ASSERT_TRUE(wait_for_record("backend restarted successfully", SUPERVISION_TIMEOUT))
        << read_log() << server_output();

    for (const pid_t pid : old_members) {
        EXPECT_FALSE(process_running(pid)) << pid;
    }
    const auto second = wait_for_leader(first);
    ASSERT_TRUE(second);
    // The new tree got the port and served the window its page again.
    EXPECT_GE(wait_until_served(*second, 2).size(), GetParam().members) << server_output();
    EXPECT_EQ(http_status_in_namespace_of(keeper(), "http://127.0.0.1:8000/api/health"), 200);
    EXPECT_EQ(app_records(read_log()), ONE_RESTART);
    EXPECT_FALSE(shell.has_exited());
}

INSTANTIATE_TEST_SUITE_P(Servers, BackendTreeEndToEnd, ::testing::ValuesIn(TREE_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvessa::e2e
