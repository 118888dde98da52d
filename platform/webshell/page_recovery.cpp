/*
 * Decides how a window's page comes back after an engine process fails, and keeps what is needed
 * to rebuild it: the current address and the scripts evaluated since. Navigation and script calls
 * record that state; a failure is turned into a log text and a recovery. After a show_again answer
 * the caller must call show_again() for the address to load. The load report then hands back the
 * kept scripts, with one waiting flag deciding whether they run at once or after the load.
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
    if (start_page) {
        start_url_ = url;
    }
    url_ = std::move(url);
    scripts_.clear();
    // Any later navigation also ends a wait still pending, so scripts evaluated after it run at
    // once and its load replays none.
    waiting_for_load_ = start_page;
}

bool PageRecovery::evaluated(std::string script) {
    scripts_.push_back(std::move(script));
    return !waiting_for_load_;
}

PageRecovery::Answer PageRecovery::failed(std::string_view window, ProcessFailure failure,
                                          Clock::time_point now) {
    std::string text = failure_text(window, failure);
    // Returns before the failure is counted, so these never use up the allowance.
    if (failure.process == EngineProcess::frame || failure.process == EngineProcess::helper) {
        return {PlatformLogLevel::warn, text + "; the page keeps showing", Recovery::none};
    }
    // giving_up_ covers the time until show_again() runs; gave_up_ is never reset, not even by a
    // new navigation.
    if (gave_up_ || giving_up_) {
        return {PlatformLogLevel::warn, text + "; its page is no longer brought back",
                Recovery::none};
    }
    // A failure exactly 60 s old still counts: after failures at 0, 20 and 40 s, one at 60 s gives
    // up, while one at 61 s drops the first and is recovered.
    while (!failures_.empty() && now - failures_.front() > FAILURE_SPAN) {
        failures_.pop_front();
    }
    if (failures_.size() >= MAX_RECOVERED_FAILURES) {
        giving_up_ = true;
        failures_.clear();
        return {PlatformLogLevel::warn,
                text + "; after " + std::to_string(MAX_RECOVERED_FAILURES) + " failures within " +
                    std::to_string(FAILURE_SPAN.count()) + "s its page is no longer brought back",
                Recovery::show_again};
    }
    failures_.push_back(now);
    // A page that hangs is still there to reload; a lost one is loaded anew.
    if (failure.reason == ProcessFailureReason::unresponsive &&
        failure.process == EngineProcess::page) {
        // A reload does not pass through show_again(), so the wait for the load starts here.
        waiting_for_load_ = true;
        return {PlatformLogLevel::warn, text + "; reloading its page", Recovery::reload};
    }
    return {PlatformLogLevel::warn, text + "; showing its page again", Recovery::show_again};
}

PageRecovery::Showing PageRecovery::show_again() {
    waiting_for_load_ = true;
    if (giving_up_) {
        giving_up_ = false;
        gave_up_ = true;
        url_ = start_url_;
        scripts_.clear();
        return {url_, true};
    }
    return {url_, false};
}

std::vector<std::string> PageRecovery::page_loaded() {
    if (!waiting_for_load_) {
        return {};
    }
    // Cleared first so that a second load report replays nothing; the scripts are returned as a
    // copy and stay for the next recovery.
    waiting_for_load_ = false;
    return scripts_;
}

}  // namespace webshell
