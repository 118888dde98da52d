#include "harness/shell_fixture.hpp"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "harness/proc.hpp"
#include "harness/wait.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

constexpr auto SCREEN_POLL_INTERVAL = 200ms;
constexpr auto BACKEND_POLL_INTERVAL = 50ms;
constexpr auto HTTP_TIMEOUT = 30s;

const char* const BACKEND_FILE_NAME = "corvessa-backend";

// Variables of the test's own environment that would make the shell share state with the
// machine (display, session bus, data folders) or change its scale or the demo backend.
bool inherited_variable_to_drop(std::string_view entry) {
    for (const std::string_view prefix :
         {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_", "DBUS_SESSION_BUS_ADDRESS=",
          "GDK_SCALE=", "GDK_DPI_SCALE=", "GDK_BACKEND=", "CORVESSA_"}) {
        if (entry.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

std::string artefact_name(std::string_view what) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" +
                       std::string(what) + ".png";
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '_';
        }
    }
    return name;
}

std::filesystem::path save_artefact(std::string_view what, const Image& image) {
    const auto dir = std::filesystem::path(CORVESSA_E2E_ARTIFACTS);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const auto path = dir / artefact_name(what);
    image.save(path);
    return path;
}

}  // namespace

std::filesystem::path built_shell() {
    return CORVESSA_E2E_SHELL;
}

std::filesystem::path built_backend() {
    return CORVESSA_E2E_BACKEND;
}

void ShellTest::SetUp() {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "end-to-end tests need root for a private network namespace (unshare -n)";
    }
    const char* display_tool = display_server_ == DisplayServer::x11 ? "Xvfb" : "weston";
    for (const char* tool : {display_tool, "unshare", "ip", "nsenter"}) {
        if (!find_program(tool)) {
            GTEST_SKIP() << "end-to-end tests need " << tool
                         << " (tools/install-deps.sh --test installs it)";
        }
    }
    // A backend that the shell leaves behind comes back to this process, which can then see
    // whether it was killed or still runs.
    become_subreaper();
    if (display_server_ == DisplayServer::wayland) {
        weston_.emplace(runtime_dir());
        return;
    }
    xvfb_.emplace();
    x_.emplace(xvfb_->display());
}

void ShellTest::TearDown() {
    if (HasFailure()) {
        if (shell_) {
            std::cout << "---- shell stdout ----\n"
                      << shell_->output(Stream::out) << "---- shell stderr ----\n"
                      << shell_->output(Stream::err) << "---- log file ----\n"
                      << read_log() << "----\n";
        }
        if (last_capture_) {
            std::cout << "last screenshot: "
                      << save_artefact(last_capture_->first, last_capture_->second).string()
                      << '\n';
        }
    }
    // Shell (and its process group) first, then the X server.
    shell_.reset();
    // The backend leads a process group of its own, which the kill of the shell's group does not
    // reach; what the shell left running in its network namespace (a backend, a server's
    // workers, adopted by this process) is ended here. Tests running side by side are not below
    // this process, and the X server runs in this process's own namespace.
    if (const auto own = net_namespace(::getpid())) {
        for (const pid_t pid : descendant_pids(::getpid())) {
            if (const auto theirs = net_namespace(pid); theirs && *theirs != *own) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    x_.reset();
    xvfb_.reset();
    weston_.reset();
}

std::vector<std::string> ShellTest::shell_environment(const ShellLaunch& launch) {
    const auto home = temp() / "home";
    const auto data = temp() / "data";
    const auto runtime = runtime_dir();
    for (const auto& dir : {home, data, runtime}) {
        std::filesystem::create_directories(dir);
    }
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    std::vector<std::string> env = current_environment();
    std::erase_if(env, [](const std::string& entry) { return inherited_variable_to_drop(entry); });
    set_env(env, "HOME", home.string());
    set_env(env, "XDG_DATA_HOME", data.string());
    set_env(env, "XDG_CONFIG_HOME", (home / ".config").string());
    set_env(env, "XDG_CACHE_HOME", (home / ".cache").string());
    set_env(env, "XDG_RUNTIME_DIR", runtime.string());
    // No accessibility bus exists here; without this GTK warns on stderr about it.
    set_env(env, "NO_AT_BRIDGE", "1");
    if (launch.display && weston_) {
        set_env(env, "WAYLAND_DISPLAY", weston_->socket());
        set_env(env, "GDK_BACKEND", "wayland");
    } else if (launch.display) {
        set_env(env, "DISPLAY", xvfb_->display());
        set_env(env, "GDK_BACKEND", "x11");
    }
    for (const auto& [name, value] : launch.env) {
        set_env(env, name, value);
    }
    return env;
}

Subprocess& ShellTest::start_shell(ShellLaunch launch) {
    // unshare without --fork and sh's exec keep one process: the pid spawned here is the
    // shell's own. The loopback interface of a new namespace starts down.
    const auto ip = find_program("ip");
    SpawnOptions options;
    options.argv = {"unshare",
                    "-n",
                    "--",
                    "sh",
                    "-c",
                    "'" + ip->string() + "' link set lo up && exec \"$0\" \"$@\"",
                    launch.executable.string()};
    options.argv.insert(options.argv.end(), launch.args.begin(), launch.args.end());
    options.env = shell_environment(launch);
    options.cwd = launch.cwd;
    shell_.emplace(options);
    return *shell_;
}

Subprocess ShellTest::start_another_shell(ShellLaunch launch) {
    SpawnOptions options;
    options.argv = {"nsenter", "-t", std::to_string(shell_->pid()),
                    "-n",      "--", launch.executable.string()};
    options.argv.insert(options.argv.end(), launch.args.begin(), launch.args.end());
    options.env = shell_environment(launch);
    options.cwd = launch.cwd;
    return Subprocess(options);
}

std::filesystem::path ShellTest::runtime_dir() const {
    return temp() / "runtime";
}

std::filesystem::path ShellTest::copy_layout(bool with_backend) {
    const auto dir = temp() / "app";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(built_shell(), dir / "corvessa");
    if (with_backend) {
        std::filesystem::create_directories(dir / "backend");
        std::filesystem::copy_file(built_backend(), dir / "backend" / BACKEND_FILE_NAME);
    }
    return dir / "corvessa";
}

std::filesystem::path ShellTest::log_file() const {
    return temp() / "data" / "com.corvessa.app" / "logs" / "corvessa.log";
}

std::string ShellTest::read_log() const {
    return test_support::read_file(log_file());
}

bool ShellTest::wait_for_record(std::string_view message, std::chrono::milliseconds timeout) {
    const std::string line_end = std::string(message) + "\n";
    return wait_until([&] { return read_log().find(line_end) != std::string::npos; }, timeout,
                      LOG_POLL_INTERVAL) &&
           shell_->wait_for_text(Stream::out, line_end, timeout);
}

std::optional<pid_t> ShellTest::wait_for_backend(std::optional<pid_t> other_than,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const pid_t child : child_pids(shell_->pid())) {
            const auto exe = process_exe(child);
            if (child != other_than && exe && exe->filename() == BACKEND_FILE_NAME &&
                process_running(child)) {
                return child;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(BACKEND_POLL_INTERVAL);
    }
}

std::optional<Image> ShellTest::wait_for_screen(WindowId window,
                                                const std::function<bool(const Image&)>& shows,
                                                std::string_view what,
                                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto image = x_->capture(window)) {
            last_capture_.emplace(std::string(what), *image);
            if (shows(*image)) {
                if (::getenv("CORVESSA_E2E_KEEP_SCREENSHOTS")) {
                    save_artefact(what, *image);
                }
                return image;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(SCREEN_POLL_INTERVAL);
    }
}

int ShellTest::http_status_in_shell_namespace(std::string_view url, std::string_view method) {
    return http_status_in_namespace_of(shell_->pid(), url, method);
}

int http_status_in_namespace_of(pid_t pid, std::string_view url, std::string_view method) {
    SpawnOptions options;
    options.argv = {"nsenter",       "-t",        std::to_string(pid), "-n",
                    "curl",          "--silent",  "--request",         std::string(method),
                    "--output",      "/dev/null", "--write-out",       "%{http_code}",
                    "--max-time",    "5",         "--noproxy",         "*",
                    std::string(url)};
    if (method != "GET") {
        // An empty body with its length, as browsers send it; a request without a length
        // leaves some servers waiting for a body.
        options.argv.insert(options.argv.end() - 1, {"--data-binary", ""});
    }
    options.env = current_environment();
    const auto result = run_to_end(options, HTTP_TIMEOUT);
    int status = 0;
    std::from_chars(result.out.data(), result.out.data() + result.out.size(), status);
    return status;
}

}  // namespace corvessa::e2e
