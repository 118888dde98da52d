#include "navigation_policy_win32.hpp"

#include <memory>
#include <string>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "webshell/engine.hpp"

namespace webshell::win32 {

using Parts = NativeWindowWin32::Parts;

os::Result<void> connect_navigation_policy(Parts& parts) {
    EventRegistrationToken token{};

    // Before every navigation, each redirect included; a refused one is cancelled silently.
    auto navigation_starting =
        make_callback<ICoreWebView2NavigationStartingEventHandler,
                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                const std::string uri =
                    read_string([&](LPWSTR* text) { return args->get_Uri(text); });
                const auto state = parts.state.lock();
                if (!state ||
                    !engine::navigation_allowed(*state, parts.address.from_engine_url(uri))) {
                    args->put_Cancel(TRUE);
                }
                return S_OK;
            });
    if (FAILED(parts.webview->add_NavigationStarting(navigation_starting.Get(), &token))) {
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
    if (FAILED(parts.webview->add_NewWindowRequested(new_window.Get(), &token))) {
        return os::Failure{"new windows cannot be refused"};
    }
    return {};
}

}  // namespace webshell::win32
