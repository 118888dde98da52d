// The backend is the shell's, all of it and only it, end to end under Wine: the demo backend's own
// child ends with it at the window's close, at a restart and at the end of the session; a second
// start brings the first window to the front instead of starting anything; and a program of
// another's that answers on the backend's port first is never shown.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_run.hpp"
#include "windows_test_support.hpp"

namespace windows_e2e {
namespace {

constexpr auto START_LIMIT = 60s;
// Five failed probes (3 s apart, 2 s each), a restart and a readiness wait, with room to spare.
constexpr auto RESTART_LIMIT = 120s;
constexpr auto EXIT_LIMIT = 30s;
// A second start only asks the first one and ends.
constexpr auto SECOND_START_LIMIT = 15s;

const std::string BACKEND_ORIGIN = "http://127.0.0.1:8000";
const std::string BACKEND_PAGE = "http://127.0.0.1:8000/";
const std::string START_FAILURE_SCRIPT =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">Échec du "
    "démarrage du backend. Consultez les journaux et redémarrez l\\'application.</p>'";
const std::string CHILD_LINE = "demo-backend: started child ";

void wait_for_backend_page(ShellRun& shell) {
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_until(
        [&] { return shell.has_event("navigation-completed " + BACKEND_PAGE + " success=1"); },
        START_LIMIT))
        << "the backend's page was never asked for; stdout:\n"
        << shell.out() << "\nstderr:\n"
        << shell.err();
}

// The process ids of the demo backends' children, in the order they were started.
std::vector<DWORD> children_in(const std::string& out) {
    std::vector<DWORD> children;
    for (const auto& line : lines_of(out)) {
        if (line.starts_with(CHILD_LINE)) {
            children.push_back(static_cast<DWORD>(std::stoul(line.substr(CHILD_LINE.size()))));
        }
    }
    return children;
}

// A process held open, so that its end can be seen whatever happens to its id.
std::shared_ptr<ProcessHandle> open_process(DWORD pid) {
    return std::make_shared<ProcessHandle>(
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
}

bool has_ended(const ProcessHandle& process) {
    return process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// Ends a process the test opened when the test is over, so that a failed test leaves nothing.
struct EndedAtExit {
    std::shared_ptr<ProcessHandle> process;
    ~EndedAtExit() {
        if (process && process->valid() && !has_ended(*process)) {
            TerminateProcess(process->get(), 9);
        }
    }
};

// The backend's first child, started and held open.
std::shared_ptr<ProcessHandle> first_child(ShellRun& shell) {
    std::shared_ptr<ProcessHandle> child;
    EXPECT_TRUE(wait_until([&] { return !children_in(shell.out()).empty(); }, START_LIMIT))
        << "the demo backend started no child; stdout:\n"
        << shell.out();
    const auto children = children_in(shell.out());
    if (!children.empty()) {
        child = open_process(children.front());
    }
    return child;
}

bool log_has(const ShellRun& shell, const std::string& text) {
    return shell.log().find(text) != std::string::npos;
}

TEST(BackendTreeEndToEnd, TheBackendAndItsChildEndWithTheWindow) {
    const windows_test::ScopedEnv child_on("CORVESSA_DEMO_CHILD", "1");
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto child = first_child(shell);
    ASSERT_TRUE(child && child->valid());
    const EndedAtExit cleanup{child};
    ASSERT_FALSE(has_ended(*child));
    const auto backends = shell.running_backends();
    ASSERT_EQ(backends.size(), 1u);
    // The demo backend holds the port: no record about who holds it.
    EXPECT_EQ(shell.log(), "");

    shell.request_close();
    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    // The close waits for the tree's end: nothing of it is left once the shell has ended.
    EXPECT_TRUE(has_ended(*backends[0].handle));
    EXPECT_TRUE(has_ended(*child));
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
    EXPECT_FALSE(log_has(shell, "still running")) << shell.log();
    EXPECT_EQ(shell.err(), "");
}

TEST(BackendTreeEndToEnd, ARestartEndsTheOldBackendAndItsChild) {
    const windows_test::ScopedEnv child_on("CORVESSA_DEMO_CHILD", "1");
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto old_child = first_child(shell);
    ASSERT_TRUE(old_child && old_child->valid());
    const EndedAtExit old_cleanup{old_child};
    const auto old_backends = shell.running_backends();
    ASSERT_EQ(old_backends.size(), 1u);

    ASSERT_EQ(post_to_backend("/api/hang"), 202);
    ASSERT_TRUE(
        wait_until([&] { return log_has(shell, "backend restarted successfully"); }, RESTART_LIMIT))
        << "no restart; log:\n"
        << shell.log();
    // The old tree was gone before the new backend was started.
    EXPECT_TRUE(has_ended(*old_backends[0].handle));
    EXPECT_TRUE(has_ended(*old_child));
    const auto children = children_in(shell.out());
    ASSERT_EQ(children.size(), 2u) << shell.out();
    const auto new_child = open_process(children[1]);
    const EndedAtExit new_cleanup{new_child};
    ASSERT_TRUE(new_child->valid());
    EXPECT_FALSE(has_ended(*new_child));
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 2);  // the new backend and its child

    shell.request_close();
    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_TRUE(has_ended(*new_child));
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
    EXPECT_FALSE(log_has(shell, "still running")) << shell.log();
}

TEST(EndSessionEndToEnd, TheEndOfTheSessionEndsTheBackendTreeBeforeTheWindowAnswers) {
    const windows_test::ScopedEnv child_on("CORVESSA_DEMO_CHILD", "1");
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto child = first_child(shell);
    ASSERT_TRUE(child && child->valid());
    const EndedAtExit cleanup{child};
    const auto backends = shell.running_backends();
    ASSERT_EQ(backends.size(), 1u);
    const HWND main = shell.main_window();
    ASSERT_NE(main, nullptr);

    // As the system asks at a sign-out: may the session end, then it ends.
    DWORD_PTR may_end = FALSE;
    ASSERT_NE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  10000, &may_end),
              0);
    EXPECT_EQ(may_end, static_cast<DWORD_PTR>(TRUE));
    EXPECT_FALSE(has_ended(*backends[0].handle)) << "asking alone ends nothing";
    DWORD_PTR ignored = 0;
    ASSERT_NE(SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                                  &ignored),
              0);
    // The system may end the shell as soon as the window has answered: the tree is gone by then.
    EXPECT_TRUE(has_ended(*backends[0].handle));
    EXPECT_TRUE(has_ended(*child));
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);

    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(records_in(shell.log()),
              (std::vector<std::string>{
                  "app_lib INFO received the end of the session; closing the window"}));
}

// A window of the test's own, which takes the foreground from the shell's window.
class OtherWindow {
  public:
    OtherWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500,
                                  400, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                                  nullptr)) {}
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    ~OtherWindow() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    HWND get() const { return window_; }

  private:
    HWND window_;
};

TEST(SingleInstanceEndToEnd, ASecondStartBringsTheFirstWindowToTheFrontAndEnds) {
    ShellRun first;
    wait_for_backend_page(first);
    const HWND main = first.main_window();
    ASSERT_NE(main, nullptr);

    struct Case {
        const char* what;
        bool minimised;  // the user minimised the first window
    };
    for (const Case c : {Case{"behind another window", false}, Case{"minimised", true}}) {
        const OtherWindow other;
        ASSERT_NE(other.get(), nullptr);
        ASSERT_TRUE(SetForegroundWindow(other.get()));
        ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == other.get(); }, 10s));
        if (c.minimised) {
            ShowWindow(main, SW_MINIMIZE);
            ASSERT_TRUE(wait_until([&] { return IsIconic(main) != FALSE; }, 10s));
        }

        ShellRun second;
        ASSERT_TRUE(second.started());
        const auto status = second.wait_for_exit(SECOND_START_LIMIT);
        ASSERT_TRUE(status.has_value()) << c.what << ": the second start did not end";
        EXPECT_EQ(*status, 0u) << c.what;
        // The readers may still be taking the last bytes from the pipe.
        const std::vector<std::string> said = {
            "Corvessa is already running; its window was brought to the front"};
        EXPECT_TRUE(wait_until([&] { return lines_of(second.out()) == said; }, 10s))
            << c.what << ": " << second.out();
        EXPECT_EQ(second.err(), "") << c.what;
        // It opened no window and started no backend.
        EXPECT_EQ(second.events(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(second.backends_seen().size(), 0u) << c.what;

        EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == main; }, 10s)) << c.what;
        EXPECT_FALSE(IsIconic(main)) << c.what;
        EXPECT_EQ(first.running_backends().size(), 1u) << c.what;
    }

    first.request_close();
    const auto status = first.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
}

// A program of another's on 127.0.0.1:8000, answering every request with 200 and {"status":"ok"}
// as a healthy backend would. It holds the socket's descriptor itself (an option set on it), so
// that Wine's TCP table names it, as Windows' always does.
class Stranger {
  public:
    Stranger() {
        if (WSAStartup(MAKEWORD(2, 2), &wsa_) != 0) {
            return;
        }
        started_ = true;
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8000);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        BOOL keep_alive = TRUE;
        if (listener_ == INVALID_SOCKET ||
            bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, SOMAXCONN) != 0 ||
            setsockopt(listener_, SOL_SOCKET, SO_KEEPALIVE,
                       reinterpret_cast<const char*>(&keep_alive), sizeof keep_alive) != 0) {
            return;
        }
        listening_ = true;
        server_ = std::thread([this] { serve(); });
    }
    ~Stranger() {
        stop_ = true;
        if (listener_ != INVALID_SOCKET) {
            closesocket(listener_);  // ends the accept
        }
        if (server_.joinable()) {
            server_.join();
        }
        if (started_) {
            WSACleanup();
        }
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    bool listening() const { return listening_; }
    int requests() const { return requests_; }

  private:
    void serve() {
        while (!stop_) {
            const SOCKET connection = accept(listener_, nullptr, nullptr);
            if (connection == INVALID_SOCKET) {
                continue;
            }
            char request[4096];
            if (recv(connection, request, sizeof request, 0) > 0) {
                ++requests_;
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    "15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}";
                send(connection, answer.data(), static_cast<int>(answer.size()), 0);
            }
            closesocket(connection);
        }
    }

    WSADATA wsa_{};
    bool started_ = false;
    bool listening_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread server_;
};

TEST(PortHolderEndToEnd, AStrangerHoldingThePortIsNeverShown) {
    const Stranger stranger;
    ASSERT_TRUE(stranger.listening());
    ShellRun shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_until(
        [&] { return shell.has_event("execute-script " + START_FAILURE_SCRIPT); }, START_LIMIT))
        << "no start-failure notice; log:\n"
        << shell.log();
    EXPECT_GE(stranger.requests(), 1);  // it answered the readiness probe

    const auto events = shell.events();
    EXPECT_EQ(std::find(events.begin(), events.end(), "navigate " + BACKEND_ORIGIN), events.end())
        << "the window must stay off the stranger's pages";
    const auto records = records_in(shell.log());
    const std::string held = "app_lib ERROR 127.0.0.1:8000 is held by process " +
                             std::to_string(GetCurrentProcessId()) +
                             " (windows_e2e_tests.exe), not by the backend";
    EXPECT_EQ(std::count(records.begin(), records.end(), held), 1) << shell.log();

    shell.request_close();
    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
}

}  // namespace
}  // namespace windows_e2e
