#include "navigation_policy_win32.hpp"

#include <memory>
#include <string>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "webshell/engine.hpp"

namespace webshell::win32 {

namespace {

// A redirect; a step through the history, as runtimes that say how a navigation came about
// (ICoreWebView2NavigationStartingEventArgs3) report it; any other navigation otherwise.
engine::NavigationKind kind_of(ICoreWebView2NavigationStartingEventArgs& args) {
    BOOL redirected = FALSE;
    if (SUCCEEDED(args.get_IsRedirected(&redirected)) && redirected) {
        return engine::NavigationKind::redirect;
    }
    ComPtr<ICoreWebView2NavigationStartingEventArgs3> args3;
    COREWEBVIEW2_NAVIGATION_KIND kind{};
    if (SUCCEEDED(args.QueryInterface(IID_ICoreWebView2NavigationStartingEventArgs3, &args3)) &&
        args3 && SUCCEEDED(args3->get_NavigationKind(&kind)) &&
        kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD) {
        return engine::NavigationKind::back_forward;
    }
    return engine::NavigationKind::other;
}

}  // namespace

os::Result<void> connect_navigation_policy(NativeWindowWin32& native) {
    EventRegistrationToken token{};

    // Before every navigation of the main frame, each redirect and each step through the history
    // included; a refused one is cancelled silently. Addresses without a host ("about:blank",
    // "about:srcdoc") are judged here like any other: the event comes for the main frame alone,
    // so a sub-frame's document of such an address never reaches the filter.
    auto navigation_starting =
        make_callback<ICoreWebView2NavigationStartingEventHandler,
                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
            [&native](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                const std::string uri =
                    read_string([&](LPWSTR* text) { return args->get_Uri(text); });
                // The page the navigation leaves: the webview's source changes only once the new
                // document is on its way.
                const std::string from =
                    read_string([&](LPWSTR* text) { return native.webview->get_Source(text); });
                const auto core = native.core.lock();
                if (!core || !engine::navigation_allowed(*core, native.address.from_engine_url(uri),
                                                         kind_of(*args),
                                                         native.address.from_engine_url(from))) {
                    args->put_Cancel(TRUE);
                }
                return S_OK;
            });
    if (FAILED(native.webview->add_NavigationStarting(navigation_starting.Get(), &token))) {
        return os::Failure{"the navigation filter cannot be connected"};
    }

    // Pages open no windows: the request is handled by creating none.
    auto new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler,
                                    IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NewWindowRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            args->put_Handled(TRUE);
            return S_OK;
        });
    if (FAILED(native.webview->add_NewWindowRequested(new_window.Get(), &token))) {
        return os::Failure{"new windows cannot be refused"};
    }
    return {};
}

}  // namespace webshell::win32
