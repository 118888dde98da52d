// The shell's own logic on Windows, end to end under Wine: corvessa-e2e.exe (corvessa.exe's
// code on the stand-in WebView2 runtime) with the real mingw demo backend, each run in a network
// namespace of its own (wine_e2e.sh). What the shell asked of the engine is read from the
// stand-in's events; the log file and standard output are read as the user would.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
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
// The 30 s readiness limit, and room for a busy machine.
constexpr auto NEVER_READY_LIMIT = 90s;
constexpr auto EXIT_LIMIT = 30s;

// The shell asks for the backend's origin; the engine reports the address with its root path.
const std::string BACKEND_ORIGIN = "http://127.0.0.1:8000";
const std::string BACKEND_PAGE = "http://127.0.0.1:8000/";
const std::string LOADING_PAGE = "https://corvessa.localhost/index.html";

std::string notice_script(const std::string& text) {
    return "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">" + text +
           "</p>'";
}
const std::string RECONNECTING_SCRIPT =
    notice_script("Le backend ne répond plus — reconnexion en cours...");
const std::string START_FAILURE_SCRIPT = notice_script(
    "Échec du démarrage du backend. Consultez les journaux et redémarrez l\\'application.");

std::string hex(const std::string& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0xf];
    }
    return out;
}

std::vector<std::string> events_from(const std::vector<std::string>& events, std::size_t first) {
    return {events.begin() + static_cast<std::ptrdiff_t>(std::min(first, events.size())),
            events.end()};
}

// The lines of what the webview's visibility and memory target were set to, in order.
std::vector<std::string> only_visibility_events(const std::vector<std::string>& events) {
    std::vector<std::string> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [](const auto& event) {
        return event.rfind("visible ", 0) == 0 || event.rfind("memory-usage-target-level ", 0) == 0;
    });
    return kept;
}

std::size_t index_of(const std::vector<std::string>& events, const std::string& event,
                     std::size_t from = 0) {
    const auto found =
        std::find(events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), event);
    return static_cast<std::size_t>(found - events.begin());
}

// The shell is up with the backend's page shown.
void wait_for_backend_page(ShellRun& shell) {
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_until(
        [&] { return shell.has_event("navigation-completed " + BACKEND_PAGE + " success=1"); },
        START_LIMIT))
        << "the backend's page was never asked for; stdout:\n"
        << shell.out() << "\nstderr:\n"
        << shell.err();
}

// Closes the main window; the shell ends with status 0 and every backend it launched has been
// ended with exit code 1.
void close_and_check_backends_ended(ShellRun& shell) {
    const auto running = shell.running_backends();
    shell.request_close();
    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value()) << "the shell did not end after the close request";
    EXPECT_EQ(*status, 0u);
    for (const auto& backend : running) {
        ASSERT_EQ(WaitForSingleObject(backend.handle->get(), 10000), WAIT_OBJECT_0)
            << "backend " << backend.pid << " still runs after the shell ended";
        DWORD code = 0;
        GetExitCodeProcess(backend.handle->get(), &code);
        EXPECT_EQ(code, 1u) << "backend " << backend.pid;
    }
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
}

// A command to the stand-in's page, and the events it must cause, in order.
struct PageCommand {
    std::string command;
    std::vector<std::string> events;
};

// Sends each command and expects exactly its events; nothing is written to the log on the way
// (its records stay `records`).
void expect_events_of(ShellRun& shell, const std::vector<PageCommand>& commands,
                      const std::vector<std::string>& records = {}) {
    for (const auto& c : commands) {
        const std::size_t before = shell.events().size();
        ASSERT_TRUE(shell.page(c.command)) << c.command;
        EXPECT_EQ(events_from(shell.events(), before), c.events) << c.command;
    }
    if (records.empty()) {
        EXPECT_EQ(shell.log(), "");
    } else {
        EXPECT_EQ(records_in(shell.log()), records);
    }
}

TEST(ShellEndToEnd, StartsOnTheLoadingPageShowsTheBackendAndEndsItOnClose) {
    ASSERT_EQ(processes_named(L"corvessa-backend.exe"), 0);
    ShellRun shell;
    wait_for_backend_page(shell);

    // The window, and the stand-in's webview inside it.
    const HWND main = shell.main_window();
    ASSERT_NE(main, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(main, title, 64);
    EXPECT_EQ(std::wstring(title), L"Corvessa");
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_NE(shell.webview_window(), nullptr);

    // What the shell asked of the engine, in order: the loading page's background where nothing
    // is painted yet, the browser's own features off, the loading page from the app-local origin,
    // served through the filter with status 200 and the page's exact bytes, white again once it has
    // loaded, then the backend.
    const std::string page =
        windows_test::read_file(ShellRun::build_dir() / "tests" / "windows" / "loading-index.html");
    ASSERT_FALSE(page.empty());
    const auto events = shell.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().rfind("environment ", 0), 0u) << events.front();
    EXPECT_EQ(events_from(events, 1),
              (std::vector<std::string>{
                  "controller",
                  "default-background #1e1e1e alpha=255",
                  "setting AreDevToolsEnabled 0",
                  "setting IsStatusBarEnabled 0",
                  "setting IsZoomControlEnabled 0",
                  "setting AreBrowserAcceleratorKeysEnabled 0",
                  "setting IsGeneralAutofillEnabled 0",
                  "setting IsPasswordAutosaveEnabled 0",
                  "setting IsPinchZoomEnabled 0",
                  "setting IsSwipeNavigationEnabled 0",
                  "resource-filter https://corvessa.localhost/*",
                  "navigate " + LOADING_PAGE,
                  // Shown, the window is activated and placed: the page gets the keyboard, and
                  // the engine learns where the window is.
                  "move-focus programmatic",
                  "parent-window-position-changed",
                  "navigation-starting " + LOADING_PAGE + " user=0 redirect=0",
                  "resource-response " + LOADING_PAGE +
                      " status=200 headers=Content-Type: text/html bytes=" + hex(page),
                  "navigation-completed " + LOADING_PAGE + " success=1",
                  "default-background #ffffff alpha=255",
                  "navigate " + BACKEND_ORIGIN,
                  "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0",
                  "navigation-completed " + BACKEND_PAGE + " success=1",
              }));
    // A start that goes well writes no record, to either sink.
    EXPECT_TRUE(records_in(shell.out()).empty()) << shell.out();
    EXPECT_TRUE(std::filesystem::exists(ShellRun::log_file()));
    EXPECT_EQ(shell.log(), "");

    // The backend: one process, launched from backend\corvessa-backend.exe beside the shell,
    // asked for its health until it answered.
    const auto backends = shell.running_backends();
    ASSERT_EQ(backends.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(
        backends[0].image, ShellRun::build_dir() / "backend" / "corvessa-backend.exe"))
        << backends[0].image.string();
    EXPECT_GE(count_lines(shell.out(), "demo-backend: GET /api/health"), 1);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

TEST(ShellEndToEnd, NavigationFilterDecidesOnTheEnginesEvents) {
    ShellRun shell;
    wait_for_backend_page(shell);

    const auto refused = [](const std::string& url) {
        return std::vector<std::string>{"navigation-starting " + url + " user=1 redirect=0",
                                        "navigation-cancelled " + url,
                                        "navigation-completed " + url + " success=0"};
    };
    const auto allowed = [](const std::string& url) {
        return std::vector<std::string>{"navigation-starting " + url + " user=1 redirect=0",
                                        "navigation-completed " + url + " success=1"};
    };
    const std::string call = R"({"cmd":"app.version","args":{},"id":7})";
    const std::vector<PageCommand> cases = {
        {"link http://localhost:8000/", refused("http://localhost:8000/")},
        // Addresses without a host are refused before they commit: the built-in blank page, a
        // srcdoc document, and the schemes a page could leave its origin through.
        {"link about:blank", refused("about:blank")},
        {"link about:srcdoc", refused("about:srcdoc")},
        {"link about:blank#top", refused("about:blank#top")},
        {"redirect http://127.0.0.1:8000/away about:blank",
         {"navigation-starting http://127.0.0.1:8000/away user=1 redirect=0",
          "navigation-starting about:blank user=1 redirect=1", "navigation-cancelled about:blank",
          "navigation-completed about:blank success=0"}},
        {"redirect http://127.0.0.1:8000/away about:srcdoc",
         {"navigation-starting http://127.0.0.1:8000/away user=1 redirect=0",
          "navigation-starting about:srcdoc user=1 redirect=1", "navigation-cancelled about:srcdoc",
          "navigation-completed about:srcdoc success=0"}},
        {"link data:text/html,<p>away</p>", refused("data:text/html,<p>away</p>")},
        {"link file:///C:/windows/win.ini", refused("file:///C:/windows/win.ini")},
        {"link blob:http://127.0.0.1:8000/0b7c1d2e",
         refused("blob:http://127.0.0.1:8000/0b7c1d2e")},
        {"link javascript:void(0)", refused("javascript:void(0)")},
        // The loading page and the shell's other pages are the shell's: no link or redirect of
        // the backend's page goes there, nor to the asset protocol.
        {"link " + LOADING_PAGE, refused(LOADING_PAGE)},
        {"link https://corvessa.localhost/other.html",
         refused("https://corvessa.localhost/other.html")},
        {"link asset://localhost/index.html", refused("asset://localhost/index.html")},
        {"redirect http://127.0.0.1:8000/away " + LOADING_PAGE,
         {"navigation-starting http://127.0.0.1:8000/away user=1 redirect=0",
          "navigation-starting " + LOADING_PAGE + " user=1 redirect=1",
          "navigation-cancelled " + LOADING_PAGE,
          "navigation-completed " + LOADING_PAGE + " success=0"}},
        // Still the backend's page, whose messages come from its address.
        {"post-message " + call,
         {"web-message " + BACKEND_PAGE + " " + call,
          R"(post-web-message {"id":7,"error":"Command app.version not allowed by ACL"})"}},
        {"link http://[::1]:8000/", refused("http://[::1]:8000/")},
        {"link https://example.com/", refused("https://example.com/")},
        {"redirect http://127.0.0.1:8000/away https://example.com/landing",
         {"navigation-starting http://127.0.0.1:8000/away user=1 redirect=0",
          "navigation-starting https://example.com/landing user=1 redirect=1",
          "navigation-cancelled https://example.com/landing",
          "navigation-completed https://example.com/landing success=0"}},
        {"new-window https://example.com/",
         {"new-window-requested https://example.com/", "new-window-refused https://example.com/"}},
        {"new-window " + BACKEND_PAGE,
         {"new-window-requested " + BACKEND_PAGE, "new-window-refused " + BACKEND_PAGE}},
        {"link http://127.0.0.1:9000/", allowed("http://127.0.0.1:9000/")},
        {"link http://127.0.0.1:8000/search?q=100%",
         allowed("http://127.0.0.1:8000/search?q=100%")},
        {"redirect http://127.0.0.1:8000/a http://127.0.0.1:8001/b",
         {"navigation-starting http://127.0.0.1:8000/a user=1 redirect=0",
          "navigation-starting http://127.0.0.1:8001/b user=1 redirect=1",
          "navigation-completed http://127.0.0.1:8001/b success=1"}},
    };
    expect_events_of(shell, cases);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

// What a page may ask beyond showing itself: every permission denied, every app of an external
// scheme left unstarted without a question to the user, and the context menu keeps only what
// edits or copies. (Downloads ask the user: save_dialog_e2e_test.cpp.)
TEST(ShellEndToEnd, PermissionsExternalSchemesAndContextMenuItemsAreRefused) {
    ShellRun shell;
    wait_for_backend_page(shell);

    std::vector<PageCommand> cases = {
        {"context-menu back,forward,reload,-,saveAs,print,-,inspectElement",
         {"context-menu-requested back,forward,reload,-,saveAs,print,-,inspectElement",
          "context-menu-hidden"}},
        {"context-menu undo,-,cut,copy,paste,pasteAndMatchStyle,-,selectAll,-,emoji,"
         "writingDirection+,-,inspectElement",
         {"context-menu-requested undo,-,cut,copy,paste,pasteAndMatchStyle,-,selectAll,-,emoji,"
          "writingDirection+,-,inspectElement",
          "context-menu-shown cut,copy,paste,pasteAndMatchStyle,-,selectAll"}},
        {"context-menu openLinkInNewWindow,saveLinkAs,copyLinkLocation,-,saveImageAs,copyImage,"
         "copyImageLocation,openImageInNewWindow,share+",
         {"context-menu-requested openLinkInNewWindow,saveLinkAs,copyLinkLocation,-,saveImageAs,"
          "copyImage,copyImageLocation,openImageInNewWindow,share+",
          "context-menu-shown copyLinkLocation,-,copyImage,copyImageLocation"}},
        {"context-menu spellCheck,spellCheck,-,cut,copy,paste",
         {"context-menu-requested spellCheck,spellCheck,-,cut,copy,paste",
          "context-menu-shown spellCheck,spellCheck,-,cut,copy,paste"}},
    };
    for (const std::string uri :
         {"mailto:someone@example.com", "ms-settings:privacy", "search-ms:query=report",
          "tel:+15550100", "ms-windows-store://home", "calculator:///"}) {
        cases.push_back({"external-uri " + uri,
                         {"external-uri-requested " + uri, "external-uri-cancelled " + uri}});
    }
    for (const std::string kind :
         {"unknown", "microphone", "camera", "geolocation", "notifications", "other-sensors",
          "clipboard-read", "multiple-automatic-downloads", "file-read-write", "autoplay",
          "local-fonts", "midi-system-exclusive-messages", "window-management"}) {
        cases.push_back(
            {"permission " + kind,
             {"permission-requested " + kind + " " + BACKEND_PAGE, "permission-denied " + kind}});
    }
    expect_events_of(shell, cases);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

// A runtime without the later interfaces: the shell says once what it cannot turn off or refuse
// there and goes on; the settings of the first interface are still turned off, and permission
// requests, which the first interface carries, are still denied.
TEST(ShellEndToEnd, ARuntimeTooOldForTheLaterInterfacesIsLoggedOnce) {
    const windows_test::ScopedEnv first_version("CORVESSA_FAKE_WEBVIEW2_FIRST_VERSION", "1");
    ShellRun shell;
    wait_for_backend_page(shell);

    const std::vector<std::string> expected = {
        "webshell WARN the WebView2 runtime is too old to turn off the browser's keys "
        "(ICoreWebView2Settings3)",
        "webshell WARN the WebView2 runtime is too old to turn off autofill and password saving "
        "(ICoreWebView2Settings4)",
        "webshell WARN the WebView2 runtime is too old to turn off pinch zoom "
        "(ICoreWebView2Settings5)",
        "webshell WARN the WebView2 runtime is too old to turn off swipe navigation "
        "(ICoreWebView2Settings6)",
        "webshell WARN the WebView2 runtime is too old to refuse downloads (ICoreWebView2_4)",
        "webshell WARN the WebView2 runtime is too old to refuse external schemes "
        "(ICoreWebView2_18)",
        "webshell WARN the WebView2 runtime is too old to limit the context menu "
        "(ICoreWebView2_11)",
        "webshell WARN the WebView2 runtime is too old to lower its memory use while the window "
        "is minimised (ICoreWebView2_19)",
    };
    EXPECT_EQ(records_in(shell.log()), expected) << shell.log();
    EXPECT_EQ(records_in(shell.out()), expected) << shell.out();
    // Nor can it take a background colour: the webview keeps its own, and nothing is logged.
    for (const auto& event : shell.events()) {
        EXPECT_NE(event.rfind("default-background", 0), 0u) << event;
    }

    // The first interface's settings only, each once.
    std::vector<std::string> settings;
    for (const auto& event : shell.events()) {
        if (event.rfind("setting ", 0) == 0) {
            settings.push_back(event);
        }
    }
    EXPECT_EQ(settings, (std::vector<std::string>{"setting AreDevToolsEnabled 0",
                                                  "setting IsStatusBarEnabled 0",
                                                  "setting IsZoomControlEnabled 0"}));

    expect_events_of(
        shell,
        {
            {"permission camera",
             {"permission-requested camera " + BACKEND_PAGE, "permission-denied camera"}},
            // Nothing can cancel it here: the runtime would ask the user.
            {"external-uri mailto:someone@example.com",
             {"external-uri-requested mailto:someone@example.com",
              "external-uri-launched mailto:someone@example.com"}},
        },
        expected);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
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

int count_of(const std::vector<std::string>& events, const std::string& event) {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// The window that has the keyboard in the thread of `window`.
HWND focus_in_thread_of(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

// The webview follows its window: it has the keyboard once the window is activated (at start and
// whenever the user comes back to it), learns of every move of the window, and is hidden while
// the window is minimised, with the runtime asked to keep little memory meanwhile.
TEST(ShellEndToEnd, TheWebviewFollowsTheWindowsActivationMovesAndMinimise) {
    ShellRun shell;
    wait_for_backend_page(shell);
    const HWND main = shell.main_window();
    const HWND webview = shell.webview_window();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(webview, nullptr);

    // Shown and activated at start: the page has the keyboard, and no page was hidden.
    EXPECT_GE(count_of(shell.events(), "move-focus programmatic"), 1);
    EXPECT_EQ(focus_in_thread_of(main), webview);
    EXPECT_EQ(count_of(shell.events(), "visible 0"), 0);

    // Another window takes the foreground, then the user comes back.
    const OtherWindow other;
    ASSERT_NE(other.get(), nullptr);
    ASSERT_TRUE(SetForegroundWindow(other.get()));
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == other.get(); }, 10s));
    std::size_t before = shell.events().size();
    ASSERT_TRUE(SetForegroundWindow(main));
    ASSERT_TRUE(wait_until(
        [&] {
            return count_of(events_from(shell.events(), before), "move-focus programmatic") > 0;
        },
        10s));
    EXPECT_EQ(count_of(events_from(shell.events(), before), "move-focus programmatic"), 1);
    EXPECT_EQ(focus_in_thread_of(main), webview);

    // A move: the engine hears of it once, and nothing else happens to the webview.
    before = shell.events().size();
    ASSERT_TRUE(
        SetWindowPos(main, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(wait_until([&] { return !events_from(shell.events(), before).empty(); }, 10s));
    EXPECT_EQ(events_from(shell.events(), before),
              (std::vector<std::string>{"parent-window-position-changed"}));

    // Minimised: hidden once, then the memory target lowered; restored: the normal target, then
    // shown once, and the keyboard back on the page.
    EXPECT_EQ(count_of(shell.events(), "memory-usage-target-level low"), 0);
    before = shell.events().size();
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return IsIconic(main) != FALSE; }, 10s));
    ASSERT_TRUE(wait_until(
        [&] {
            return count_of(events_from(shell.events(), before), "memory-usage-target-level low") >
                   0;
        },
        10s));
    EXPECT_EQ(only_visibility_events(events_from(shell.events(), before)),
              (std::vector<std::string>{"visible 0", "memory-usage-target-level low"}));
    before = shell.events().size();
    ShowWindow(main, SW_RESTORE);
    ASSERT_TRUE(wait_until(
        [&] { return count_of(events_from(shell.events(), before), "visible 1") > 0; }, 10s));
    EXPECT_EQ(only_visibility_events(events_from(shell.events(), before)),
              (std::vector<std::string>{"memory-usage-target-level normal", "visible 1"}));
    EXPECT_FALSE(IsIconic(main));
    EXPECT_EQ(shell.log(), "");

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

// History never reaches the loading page: going back from the backend's first page does nothing,
// as from a browser's first entry, while a step back between the backend's pages is taken.
TEST(ShellEndToEnd, GoingBackNeverReachesTheLoadingPage) {
    ShellRun shell;
    wait_for_backend_page(shell);

    const std::vector<std::string> back_refused = {
        "navigation-starting " + LOADING_PAGE + " user=1 redirect=0",
        "navigation-cancelled " + LOADING_PAGE,
        "navigation-completed " + LOADING_PAGE + " success=0",
    };
    const std::string other = "http://127.0.0.1:8000/other";
    expect_events_of(shell, {
                                {"go-back", back_refused},
                                {"go-back", back_refused},
                                {"link " + other,
                                 {"navigation-starting " + other + " user=1 redirect=0",
                                  "navigation-completed " + other + " success=1"}},
                                {"go-back",
                                 {"navigation-starting " + BACKEND_PAGE + " user=1 redirect=0",
                                  "navigation-completed " + BACKEND_PAGE + " success=1"}},
                                {"go-back", back_refused},
                            });
    // The loading page was shown once, at start, and never again.
    const auto events = shell.events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "navigation-completed " + LOADING_PAGE + " success=1"),
              1);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

// A start whose backend cannot be launched (a broken install): status 101, the message on
// standard error, and the same message as an error record in the log file, where a windowed
// program's user can read it.
TEST(ShellEndToEnd, AMissingBackendIsAnErrorRecordInTheLogFile) {
    const windows_test::TempDir dir("corvessa-no-backend");
    const auto shell_copy = dir.path() / "corvessa-e2e.exe";
    std::filesystem::copy_file(ShellRun::build_dir() / "corvessa-e2e.exe", shell_copy);
    ShellRun shell(shell_copy);
    ASSERT_TRUE(shell.started());
    const auto status = shell.wait_for_exit(START_LIMIT);
    ASSERT_TRUE(status.has_value()) << "the shell did not end without its backend";
    EXPECT_EQ(*status, 101u);

    ASSERT_TRUE(wait_until([&] { return !shell.err().empty(); }, EXIT_LIMIT));
    const auto lines = lines_of(shell.err());
    ASSERT_EQ(lines.size(), 1u) << shell.err();
    const std::string message = lines.front();
    EXPECT_EQ(message.rfind("failed to start backend at \"", 0), 0u) << message;
    EXPECT_NE(message.find("corvessa-backend.exe\": "), std::string::npos) << message;
    EXPECT_EQ(records_in(shell.log()), (std::vector<std::string>{"app_lib ERROR " + message}))
        << shell.log();
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
}

TEST(ShellEndToEnd, PageCallsFromTheBackendsOriginAreRefused) {
    ShellRun shell;
    wait_for_backend_page(shell);

    for (const std::string command : {"app.version", "window.inner_size", "window.set_title"}) {
        const std::string call = R"({"cmd":")" + command + R"(","args":{},"id":7})";
        const std::size_t before = shell.events().size();
        ASSERT_TRUE(shell.page("post-message " + call));
        EXPECT_EQ(events_from(shell.events(), before),
                  (std::vector<std::string>{
                      "web-message " + BACKEND_PAGE + " " + call,
                      R"(post-web-message {"id":7,"error":"Command )" + command +
                          R"( not allowed by ACL"})",
                  }));
    }
    EXPECT_EQ(shell.log(), "");

    close_and_check_backends_ended(shell);
}

// Supervision: the backend stops answering, the supervisor counts five failed probes, tells the
// user, replaces the backend and takes the window back to it.
TEST(SupervisionEndToEnd, AHungBackendIsReplacedAndTheWindowTakenBackToIt) {
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto first = shell.running_backends();
    ASSERT_EQ(first.size(), 1u);
    const std::size_t before = shell.events().size();

    ASSERT_EQ(post_to_backend("/api/hang"), 202);
    ASSERT_TRUE(wait_until(
        [&] { return shell.log().find("backend restarted successfully") != std::string::npos; },
        RESTART_LIMIT))
        << "no restart; log:\n"
        << shell.log();
    ASSERT_TRUE(wait_until(
        [&] {
            const auto events = events_from(shell.events(), before);
            return std::count(events.begin(), events.end(),
                              "navigation-completed " + BACKEND_PAGE + " success=1") == 1;
        },
        START_LIMIT));

    const std::vector<std::string> expected = {
        "app_lib WARN backend health check failed (1/5)",
        "app_lib WARN backend health check failed (2/5)",
        "app_lib WARN backend health check failed (3/5)",
        "app_lib WARN backend health check failed (4/5)",
        "app_lib WARN backend health check failed (5/5)",
        "app_lib ERROR backend unresponsive after 5 checks; restarting backend process",
        "app_lib INFO backend restarted successfully",
    };
    const std::string log = shell.log();
    EXPECT_EQ(records_in(log), expected) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << "log lines end in LF alone";
    EXPECT_EQ(records_in(shell.out()), expected) << shell.out();

    // The notice, exactly, then the way back to the new backend's page.
    EXPECT_EQ(events_from(shell.events(), before),
              (std::vector<std::string>{
                  "execute-script " + RECONNECTING_SCRIPT,
                  "navigate " + BACKEND_ORIGIN,
                  "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0",
                  "navigation-completed " + BACKEND_PAGE + " success=1",
              }));

    // The hung backend was ended with exit code 1; a new process took its place.
    ASSERT_EQ(WaitForSingleObject(first[0].handle->get(), 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(first[0].handle->get(), &code);
    EXPECT_EQ(code, 1u);
    const auto second = shell.running_backends();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0].pid, first[0].pid);

    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

// A close request while the supervisor restarts a hung backend: the shell ends, and no backend,
// neither the hung one nor the one the restart launches, is left behind.
TEST(SupervisionEndToEnd, ACloseDuringARestartLeavesNoBackend) {
    ShellRun shell;
    wait_for_backend_page(shell);
    ASSERT_EQ(post_to_backend("/api/hang"), 202);
    ASSERT_TRUE(wait_until(
        [&] {
            return shell.out().find("backend unresponsive after 5 checks") != std::string::npos;
        },
        RESTART_LIMIT));

    shell.running_backends();
    shell.request_close();
    const auto status = shell.wait_for_exit(EXIT_LIMIT);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    // Nothing may come back after the shell's end: look again once a restart's launch would
    // have happened.
    std::this_thread::sleep_for(5s);
    shell.running_backends();
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
    for (const auto& backend : shell.backends_seen()) {
        ASSERT_EQ(WaitForSingleObject(backend.handle->get(), 0), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(backend.handle->get(), &code);
        EXPECT_EQ(code, 1u) << "backend " << backend.pid;
    }
    const auto records = records_in(shell.log());
    EXPECT_EQ(
        std::count(records.begin(), records.end(), "app_lib INFO backend restarted successfully"),
        0);
    EXPECT_EQ(shell.err(), "");
}

// A backend that never becomes ready: one error record and the start-failure notice after 30 s,
// then no more probes; closing still ends the backend.
TEST(SupervisionEndToEnd, ABackendThatNeverAnswersGetsTheStartFailureNotice) {
    const windows_test::ScopedEnv never_healthy("CORVESSA_DEMO_NEVER_HEALTHY", "1");
    ShellRun shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(
        wait_until([&] { return shell.has_event("execute-script " + START_FAILURE_SCRIPT); },
                   NEVER_READY_LIMIT))
        << "no start-failure notice; events:\n"
        << testing::PrintToString(shell.events());

    const std::vector<std::string> expected = {
        "app_lib ERROR backend did not become ready within 30s"};
    EXPECT_EQ(records_in(shell.log()), expected);
    EXPECT_EQ(records_in(shell.out()), expected);
    const auto events = shell.events();
    EXPECT_EQ(index_of(events, "navigate " + BACKEND_ORIGIN), events.size())
        << "the window must stay off the backend";
    EXPECT_EQ(events.back(), "execute-script " + START_FAILURE_SCRIPT);

    // No probe after the notice: longer than a monitoring interval without one.
    const std::string probe = "demo-backend: GET /api/health";
    const int probes = count_lines(shell.out(), probe);
    EXPECT_GE(probes, 2);  // the readiness poll kept probing until it gave up
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(count_lines(shell.out(), probe), probes);

    ASSERT_EQ(shell.running_backends().size(), 1u);
    close_and_check_backends_ended(shell);
    EXPECT_EQ(shell.err(), "");
}

}  // namespace
}  // namespace windows_e2e
