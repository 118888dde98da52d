#pragma once

// The seam between the engine-neutral shell (builder, application state, window handles and
// their requests) and one engine: a native window toolkit with its webview. Each engine
// implements Engine and NativeWindow in its own folder; the neutral code calls nothing else of
// it. Private to platform/webshell: the application never sees an engine.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/result.hpp"
#include "webshell/config.hpp"
#include "webshell/page_recovery.hpp"
#include "webshell/window.hpp"

namespace webshell {
struct WindowState;
}

namespace webshell::engine {

// A window's settings as the builder collected and checked them.
struct WindowSettings {
    std::string title;                     // empty: the engine's own default title
    std::pair<double, double> inner_size;  // logical pixels, each within [1, 1e6]
    std::optional<std::pair<double, double>> min_inner_size;  // logical pixels, as above
    std::string start_url;                   // an address of the application-local origin
    std::optional<Placeholder> placeholder;  // shown until the first page is painted
};

// The engine's half of one window: the native window and its webview. Owned by the neutral
// WindowState; created, used and destroyed on the UI thread only. The neutral code calls its
// members only while the window is alive.
class NativeWindow {
  public:
    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    virtual ~NativeWindow() = default;

    // Evaluates `script` in the page shown now and returns at once; the script's result and its
    // errors stay in the page. UI thread.
    virtual void eval(const std::string& script) = 0;

    // Starts loading `url` (absolute; the caller parsed it). The navigation filter judges it like
    // any other navigation. UI thread.
    virtual void navigate(const std::string& url) = 0;

    // Loads the page the webview holds again, as the user's reload does. UI thread.
    virtual void reload() = 0;

    // Makes the webview usable again after the engine's browser process ended and took the
    // webview with it: new ones take its place in the same window, with the same profile and the
    // same setup as at creation, and load nothing yet. An engine whose webview outlives its
    // processes has nothing to do. A failure leaves the window without a webview. UI thread,
    // outside the engine's own events.
    virtual os::Result<void> renew_webview() = 0;

    // Closes the window as a user's close request does: the engine reports CloseRequested
    // (window_event), then destroys the window (see destroy). UI thread.
    virtual void request_close() = 0;

    // Shows the window again when minimised or hidden, raises it and gives it the focus; on X11
    // with the X server's current time as the activation time, so that the window manager lets
    // it come to the front. UI thread.
    virtual void present() = 0;

    // Destroys the window at once, without CloseRequested, and reports it gone through
    // window_destroyed before returning. UI thread.
    virtual void destroy() = 0;
};

// One engine: the display, the event loop, the one hand-off to the UI thread and the windows.
// Created with the builder and shared by every handle of the application, so it lives as long as
// the last of them; `post`, `on_ui_thread` and `report_failure` are callable from any thread,
// also after the run; every other member only on the thread that runs the builder.
class Engine {
  public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    virtual ~Engine() = default;

    // Makes the calling thread the UI thread and connects to the display (or the windowing
    // system). Fails with one clear line when that is impossible. Called first, once per run.
    virtual os::Result<void> open_display() = 0;

    // Readies what the windows of the run share, after the plugins have been initialised: the
    // application-local scheme answering `config`'s assets and the default window icon. An icon
    // the engine cannot use is reported in the engine's log route and leaves windows without
    // one; any other failure fails the run. The engine keeps `config` until stop().
    virtual os::Result<void> start(std::shared_ptr<const Config> config) = 0;

    // Runs the event loop on the UI thread until quit() is called, from a task or a window's
    // destruction. Tasks posted before run() run once it has started, in order.
    virtual void run() = 0;

    // Makes run() return once the task or callback now running is done. UI thread, inside run().
    virtual void quit() = 0;

    // Releases what start() readied. UI thread, after run() has returned (or when the run ends
    // before it); every window is gone by then. Calling it without start() does nothing.
    virtual void stop() noexcept = 0;

    // The one hand-off to the UI thread: queues `task` to run on it, in order with the other
    // posted tasks. Any thread, the UI thread included; never runs the task on the calling
    // thread and never waits for it. A task posted once the loop has ended is never run; it is
    // released when the engine or the process ends. Exceptions leaving `task` are caught and
    // reported (report_failure).
    virtual void post(std::function<void()> task) = 0;

    // Whether the calling thread is the UI thread. Any thread.
    virtual bool on_ui_thread() const noexcept = 0;

    // Creates a window with its webview for `window`, whose label, application and navigation
    // filter are set: applies `settings`, gives it the default window icon (if start() readied
    // one), connects the page-call bridge, starts loading the start page and shows it. From then
    // on the engine reports the window's events through window_event, consults
    // navigation_allowed about the navigations of its webview (each redirect included) and keeps
    // the main frame on the allowed addresses, sub-frames being content of their page, and
    // refuses every new window a page asks for; when the window is gone (closed, destroyed) it
    // releases what it holds of the window on the UI thread and then calls window_destroyed.
    // A failure leaves nothing behind. UI thread, during the run, after start().
    virtual os::Result<std::unique_ptr<NativeWindow>> create_window(
        const std::shared_ptr<WindowState>& window, const WindowSettings& settings) = 0;

    // From now until stop(), hands each polite request of the system to end the program to
    // `on_request`, on the UI thread, with the request's name: SIGTERM, SIGINT and SIGHUP on
    // Linux ("SIGTERM"), the end of the user's session on Windows ("the end of the session").
    // On Linux the signals are watched through the event loop, and only the first is handed on: a
    // second one ends the process at once, by the signal's default action. On Windows the
    // handler runs inside WM_ENDSESSION, before the session may end the process. UI thread, once,
    // after start().
    virtual void watch_end_requests(std::function<void(std::string_view why)> on_request) = 0;

    // Reports a failure that has nobody to return it to (a window-event handler that threw), in
    // the engine's own log route. Any thread.
    virtual void report_failure(std::string_view message) noexcept = 0;
};

// The engine of this build (GTK + WebKitGTK, or Win32 + WebView2), fresh for one builder.
// Defined by the engine; any thread.
std::shared_ptr<Engine> make_default_engine();

// What the neutral code offers the engine.

// Hands one event of `window` to the application's window-event handlers. Events that arrive
// before the setup hook has returned, or while a handler runs, wait and follow in order. UI
// thread.
void window_event(WindowState& window, WindowEvent event);

// `window` is gone: requests through its handles fail from now on, the handlers see Destroyed,
// and the event loop ends when it was the last window after the setup hook. The engine must
// have released on the UI thread what its NativeWindow holds; the neutral code may drop the
// NativeWindow on any thread later. UI thread, once per window.
void window_destroyed(WindowState& window);

// Whether the window's navigation filter lets its webview go to `url`. A URL that does not
// parse, and a filter that throws (reported), refuse; a window without a filter allows all. UI
// thread.
bool navigation_allowed(const WindowState& window, std::string_view url);

// How a navigation came about, where the rules differ.
enum class NavigationKind {
    other,         // a link, a script, a form, a reload, the shell's own
    redirect,      // a server's redirect of a navigation under way
    back_forward,  // a step through the session history
};

// navigation_allowed, knowing how the navigation came about and `from`, the page committed in the
// main frame when it starts (empty before the first). The shell's own pages (is_shell_page: the
// loading page among them) are reached only by the navigations the shell asks for itself
// (PageRecovery::take_shell_navigation) and by a page of their own, never by a redirect nor by a
// step through the history, so that a page of any other origin cannot take the window to the
// loading page, where nothing moves on. An engine asks once per navigation and redirect, as it
// starts. UI thread.
bool navigation_allowed(WindowState& window, std::string_view url, NavigationKind kind,
                        std::string_view from);

// The main frame committed `url`, an address the engine judged refused, before anything could
// stop it (an engine may commit an address without a host at once): the record is written and
// the window's page shown again, as after a lost page, until the window gives up
// (PageRecovery::refused_page_committed). The answer is carried out once the engine's event is
// over; the end of that load is not the page's (page_loaded is not to follow it). UI thread.
void refused_page_committed(WindowState& window, std::string_view url);

// A process of the window's web engine failed (see PageRecovery): the record is written in the
// platform's log route, and the answer returned is carried out by the core once the engine's
// event is over, on a window still alive then: the page is reloaded (NativeWindow::reload), or
// shown again (what the window showed, or its start page with window_event::PageLost once it gave
// up), the webview being renewed first when the browser process is gone
// (NativeWindow::renew_webview). An engine calls it for each failure it learns of and does nothing
// more about it. UI thread.
Recovery page_process_failed(WindowState& window, ProcessFailure failure);

// The page in the window's main frame has loaded (a document was committed and its load ended,
// an error page included): evaluates again what was evaluated into a page brought back. UI
// thread.
void page_loaded(WindowState& window);

}  // namespace webshell::engine
