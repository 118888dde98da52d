#include "page_recovery_win32.hpp"

#include <memory>
#include <optional>

#include "com_callback.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webview_creation_win32.hpp"
#include "window_events_win32.hpp"

namespace webshell::win32 {

namespace {

ProcessFailureReason reason_of(std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
    if (!reason) {
        return ProcessFailureReason::ended;
    }
    switch (*reason) {
        case COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED:
        case COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED:
            return ProcessFailureReason::crashed;
        case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY:
            return ProcessFailureReason::memory_exceeded;
        default:
            return ProcessFailureReason::ended;
    }
}

std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason_in(
    ICoreWebView2ProcessFailedEventArgs& args) {
    ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
    COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
    if (FAILED(args.QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2, &args2)) || !args2 ||
        FAILED(args2->get_Reason(&reason))) {
        return std::nullopt;
    }
    return reason;
}

// The core writes the record and carries out its answer, after this event.
HRESULT process_failed(const NativeWindowWin32& native, ICoreWebView2ProcessFailedEventArgs& args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args.get_ProcessFailedKind(&kind))) {
        return S_OK;
    }
    const auto core = native.core.lock();
    if (!native.created || !core || !core->alive) {
        return S_OK;
    }
    engine::page_process_failed(*core, process_failure_of(kind, reason_in(args)));
    return S_OK;
}

// A main-frame navigation that ended has loaded a page, an error page included: the runtime shows
// one in place of a page it could not load. Only a navigation that was cancelled (by a handler, by
// the next navigation, by a stop) leaves the page that was there before.
bool page_shown(ICoreWebView2NavigationCompletedEventArgs& args) {
    BOOL success = FALSE;
    if (FAILED(args.get_IsSuccess(&success))) {
        return false;
    }
    if (success != FALSE) {
        return true;
    }
    COREWEBVIEW2_WEB_ERROR_STATUS status{};
    return SUCCEEDED(args.get_WebErrorStatus(&status)) &&
           status != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
}

HRESULT navigation_completed(const NativeWindowWin32& native,
                             ICoreWebView2NavigationCompletedEventArgs& args) {
    if (!page_shown(args)) {
        return S_OK;
    }
    if (const auto core = native.core.lock(); native.created && core) {
        engine::page_loaded(*core);
    }
    return S_OK;
}

}  // namespace

// The browser process took the environment and the webview with it: every call on them fails from
// now on. New ones take their place in the same window, with the same profile.
os::Result<void> renew_webview(NativeWindowWin32& native) {
    if (native.controller) {
        native.controller->Close();
    }
    native.memory_target.Reset();
    native.webview.Reset();
    native.controller.Reset();
    native.environment.Reset();
    auto environment = create_environment(native.environment_factory, native.user_data_dir);
    if (!environment) {
        return environment.error();
    }
    native.environment = environment.value();
    if (auto created = native.create_webview(); !created) {
        return created;
    }
    if (native.minimised) {
        show_webview(native, false);
    }
    return {};
}

ProcessFailure process_failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                  std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            return {EngineProcess::page, reason_of(reason)};
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return {EngineProcess::page, ProcessFailureReason::unresponsive};
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return {EngineProcess::browser, ProcessFailureReason::ended};
        case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
            return {EngineProcess::frame, reason_of(reason)};
        default:
            return {EngineProcess::helper, reason_of(reason)};
    }
}

os::Result<void> report_process_failures(NativeWindowWin32& native) {
    auto failed = make_callback<ICoreWebView2ProcessFailedEventHandler,
                                IID_ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                ICoreWebView2ProcessFailedEventArgs*>(
        [&native](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            return args != nullptr ? process_failed(native, *args) : S_OK;
        });
    auto completed = make_callback<ICoreWebView2NavigationCompletedEventHandler,
                                   IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NavigationCompletedEventArgs*>(
        [&native](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            return args != nullptr ? navigation_completed(native, *args) : S_OK;
        });
    EventRegistrationToken token{};
    if (FAILED(native.webview->add_ProcessFailed(failed.Get(), &token)) ||
        FAILED(native.webview->add_NavigationCompleted(completed.Get(), &token))) {
        return os::Failure{"the failures of the web engine's processes cannot be watched"};
    }
    return {};
}

}  // namespace webshell::win32
