#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/platform_log.hpp"

// Bringing a window's page back after a process of its web engine failed, the same for every
// engine: the engine reports the failure, the rules below decide what the window does.
namespace webshell {

// Which process of the web engine failed.
enum class EngineProcess {
    page,     // the one that renders the window's page: the page is lost with it
    frame,    // one that renders only sub-frames of the page: the page keeps showing
    browser,  // the engine's own process: the webview is lost with it
    helper,   // one of the engine's helpers (graphics, utilities), which the engine starts again
};

// How it failed.
enum class ProcessFailureReason {
    crashed,          // it ended abnormally
    memory_exceeded,  // it was ended for using too much memory
    ended,            // it was ended on purpose, or it exited without saying why
    unresponsive,     // it runs but no longer responds
};

struct ProcessFailure {
    EngineProcess process = EngineProcess::page;
    ProcessFailureReason reason = ProcessFailureReason::crashed;
    friend bool operator==(const ProcessFailure&, const ProcessFailure&) = default;
};

// What the window does about a failure, the record of it being written.
enum class Recovery {
    none,        // nothing: the page still shows, or the window gave up bringing it back
    reload,      // reload the page the webview holds
    show_again,  // make the webview usable again, then load the window's page in it
};

// Failures that are brought back within FAILURE_SPAN; one more within it gives up.
inline constexpr std::size_t MAX_RECOVERED_FAILURES = 3;
inline constexpr std::chrono::seconds FAILURE_SPAN{60};

// What one window shows as far as the shell made it, and the decisions on its engine's failures.
// Pure: time comes from the caller. Owned and used by the UI thread.
class PageRecovery {
  public:
    using Clock = std::chrono::steady_clock;

    // The record to write about a failure and what the engine does about it.
    struct Answer {
        PlatformLogLevel level = PlatformLogLevel::warn;
        std::string message;
        Recovery recovery = Recovery::none;
    };

    // What to load once the webview can show a page again.
    struct Showing {
        std::string url;
        bool gave_up = false;  // the window's start page, in place of what it showed
    };

    // The shell sent the window to `url` (its start page first): what it shows from now on, with
    // no script evaluated into it yet. Scripts evaluated before the start page has first loaded
    // wait for that load, as after a page brought back.
    void navigated(std::string url);

    // The application evaluated `script` into the window's page. It is kept, to be evaluated
    // again whenever the page is brought back. True when it is to be evaluated now; false while
    // the page is being brought back, which evaluates it once loaded (page_loaded).
    bool evaluated(std::string script);

    // A process of the window's engine failed at `now`. A failure that loses the page is brought
    // back unless MAX_RECOVERED_FAILURES others happened within FAILURE_SPAN before it; then the
    // window gives up for good and shows its start page again. `window` names the window in the
    // record.
    Answer failed(std::string_view window, ProcessFailure failure, Clock::time_point now);

    // The main frame committed `url`, an address the window's filter refuses, before anything
    // could refuse it (an engine may commit an address without a host at once): the window's page
    // is shown again, unless MAX_RECOVERED_FAILURES other such commits happened within
    // FAILURE_SPAN before it; then the window gives up as it does after its engine's failures, so
    // that a page cannot keep the window loading it for ever.
    Answer refused_page_committed(std::string_view window, std::string_view url,
                                  Clock::time_point now);

    // The webview can show a page again (after Recovery::show_again): what to load.
    Showing show_again();

    // Whether a navigation to `url` is the one the shell asked for last (navigated, show_again);
    // once asked about, it no longer is. The shell's own pages are reached by such navigations
    // alone.
    bool take_shell_navigation(std::string_view url);

    // The page in the window has loaded. After a page was brought back, or at the start page's
    // first load, the scripts evaluated into it to evaluate (again), in order, once; otherwise
    // none.
    std::vector<std::string> page_loaded();

    bool gave_up() const noexcept { return gave_up_; }

  private:
    // Whether the window gives up on an event at `now` that happened before in `events` (of the
    // last FAILURE_SPAN, oldest first), which it then keeps.
    bool gives_up(std::deque<Clock::time_point>& events, Clock::time_point now);

    std::string start_url_;
    std::string url_;
    std::vector<std::string> scripts_;  // evaluated into the page since it was loaded
    bool waiting_for_load_ = false;     // a page brought back has not loaded yet
    bool giving_up_ = false;            // the next show_again loads the start page
    bool gave_up_ = false;
    std::deque<Clock::time_point> failures_;      // of the last FAILURE_SPAN, oldest first
    std::deque<Clock::time_point> replacements_;  // refused commits, as failures_
    std::string shell_navigation_;                // asked for by the shell, not yet started
};

}  // namespace webshell
