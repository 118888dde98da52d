#include "external_schemes_win32.hpp"

#include "com_callback.hpp"
#include "later_interface_win32.hpp"

namespace webshell::win32 {

os::Result<void> refuse_external_schemes(ICoreWebView2& webview) {
    const auto webview18 = later_interface<ICoreWebView2_18>(
        webview, IID_ICoreWebView2_18, "ICoreWebView2_18", "refuse external schemes");
    if (!webview18) {
        return {};
    }
    // The webview's event also carries the launches its frames ask for: with no frame handler
    // that handles them first, they reach this one.
    auto launching =
        make_callback<ICoreWebView2LaunchingExternalUriSchemeEventHandler,
                      IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2*,
                      ICoreWebView2LaunchingExternalUriSchemeEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) -> HRESULT {
                args->put_Cancel(TRUE);  // no app starts, and the runtime asks nothing
                return S_OK;
            });
    EventRegistrationToken token{};
    if (FAILED(webview18->add_LaunchingExternalUriScheme(launching.Get(), &token))) {
        return os::Failure{"external schemes cannot be refused"};
    }
    return {};
}

}  // namespace webshell::win32
