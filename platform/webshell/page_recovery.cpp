/*
 * Remembers a window's current address and the scripts evaluated into it, and turns engine
 * failures and refused commits into a log record with a recovery step. A show_again answer takes
 * effect only when the caller later calls show_again(), which yields the address to load;
 * page_loaded() then hands back the kept scripts. Between those calls waiting_for_load_ makes
 * evaluated() hold new scripts back. Failures and refused commits are counted apart, but giving up
 * on either ends recovery for both.
 */
#include "webshell/page_recovery.hpp"

#include <string>
#include <utility>

namespace webshell {

namespace {

std::string_view process_text(EngineProcess process) {
    switch (process) {
        case EngineProcess::page:
            return "the web process of its page";
        case EngineProcess::frame:
            return "a web process of its sub-frames";
        case EngineProcess::browser:
            return "the browser process of its webview";
        case EngineProcess::helper:
            return "a helper process of its webview";
    }
    return "a web engine process";
}

std::string_view reason_text(ProcessFailureReason reason) {
    switch (reason) {
        case ProcessFailureReason::crashed:
            return "crashed";
        case ProcessFailureReason::memory_exceeded:
            return "was ended for exceeding its memory limit";
        case ProcessFailureReason::ended:
            return "ended";
        case ProcessFailureReason::unresponsive:
            return "is not responding";
    }
    return "failed";
}

std::string failure_text(std::string_view window, ProcessFailure failure) {
    std::string text = "window \"";
    text += window;
    text += "\": ";
    text += process_text(failure.process);
    text += ' ';
    text += reason_text(failure.reason);
    return text;
}

}  // namespace

void PageRecovery::navigated(std::string url) {
    // The start page has no document to evaluate into before it has loaded: a notice the
    // application shows at once (another program on the backend's port) waits for it.
    const bool start_page = start_url_.empty();
    // Set by the first navigation alone, so giving up later returns to this address however far
    // the window has moved since.
    if (start_page) {
        start_url_ = url;
    }
    url_ = std::move(url);
    shell_navigation_ = url_;
    scripts_.clear();
    waiting_for_load_ = start_page;
}

bool PageRecovery::evaluated(std::string script) {
    scripts_.push_back(std::move(script));
    return !waiting_for_load_;
}

PageRecovery::Answer PageRecovery::failed(std::string_view window, ProcessFailure failure,
                                          Clock::time_point now) {
    std::string text = failure_text(window, failure);
    // Answered before the counting below, so failures that leave the page showing never use up the
    // window's recoveries.
    if (failure.process == EngineProcess::frame || failure.process == EngineProcess::helper) {
        return {PlatformLogLevel::warn, text + "; the page keeps showing", Recovery::none};
    }
    // giving_up_ covers the time between the decision and the later show_again() call: another
    // failure in between must not ask for a second recovery.
    if (gave_up_ || giving_up_) {
        return {PlatformLogLevel::warn, text + "; its page is no longer brought back",
                Recovery::none};
    }
    if (gives_up(failures_, now)) {
        return {PlatformLogLevel::warn,
                text + "; after " + std::to_string(MAX_RECOVERED_FAILURES) + " failures within " +
                    std::to_string(FAILURE_SPAN.count()) + "s its page is no longer brought back",
                Recovery::show_again};
    }
    // A page that hangs is still there to reload; a lost one is loaded anew.
    if (failure.reason == ProcessFailureReason::unresponsive &&
        failure.process == EngineProcess::page) {
        // A reload does not pass through show_again(), so the wait for the load has to start here;
        // without it page_loaded() would return no scripts.
        waiting_for_load_ = true;
        return {PlatformLogLevel::warn, text + "; reloading its page", Recovery::reload};
    }
    return {PlatformLogLevel::warn, text + "; showing its page again", Recovery::show_again};
}

PageRecovery::Answer PageRecovery::refused_page_committed(std::string_view window,
                                                          std::string_view url,
                                                          Clock::time_point now) {
    std::string text = "window \"";
    text += window;
    text += "\": its page was replaced by \"";
    text += url;
    text += "\", an address the window does not show";
    if (gave_up_ || giving_up_) {
        return {PlatformLogLevel::warn, text + "; its page is no longer brought back",
                Recovery::none};
    }
    if (gives_up(replacements_, now)) {
        return {PlatformLogLevel::warn,
                text + "; after " + std::to_string(MAX_RECOVERED_FAILURES) +
                    " such replacements within " + std::to_string(FAILURE_SPAN.count()) +
                    "s its page is no longer brought back",
                Recovery::show_again};
    }
    return {PlatformLogLevel::warn, text + "; showing its page again", Recovery::show_again};
}

PageRecovery::Showing PageRecovery::show_again() {
    waiting_for_load_ = true;
    const bool giving_up = giving_up_;
    // The scripts belonged to the page being abandoned and must not run in the start page. The
    // address is replaced before it is copied below, so that the expected navigation is the start
    // page's.
    if (giving_up) {
        giving_up_ = false;
        gave_up_ = true;
        url_ = start_url_;
        scripts_.clear();
    }
    shell_navigation_ = url_;
    return {url_, giving_up};
}

bool PageRecovery::take_shell_navigation(std::string_view url) {
    // A different address leaves the expectation in place for the navigation still to come. The
    // empty check keeps an empty address from matching when nothing is expected.
    if (shell_navigation_.empty() || shell_navigation_ != url) {
        return false;
    }
    shell_navigation_.clear();
    return true;
}

bool PageRecovery::gives_up(std::deque<Clock::time_point>& events, Clock::time_point now) {
    // With failures at 0, 10 and 20 s, one at 60 s gives up, since an event exactly 60 s old still
    // counts; at 61 s the first has been dropped and the page is brought back.
    while (!events.empty() && now - events.front() > FAILURE_SPAN) {
        events.pop_front();
    }
    if (events.size() >= MAX_RECOVERED_FAILURES) {
        giving_up_ = true;
        events.clear();
        return true;
    }
    events.push_back(now);
    return false;
}

std::vector<std::string> PageRecovery::page_loaded() {
    if (!waiting_for_load_) {
        return {};
    }
    waiting_for_load_ = false;
    // Returned as a copy: the list stays for the next recovery, and includes scripts that arrived
    // during the wait.
    return scripts_;
}

}  // namespace webshell
