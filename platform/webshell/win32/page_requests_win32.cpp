#include "page_requests_win32.hpp"

#include "com_callback.hpp"

namespace webshell::win32 {

os::Result<void> deny_page_requests(ICoreWebView2& webview) {
    auto permission_requested =
        make_callback<ICoreWebView2PermissionRequestedEventHandler,
                      IID_ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2PermissionRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                return S_OK;
            });
    EventRegistrationToken token{};
    if (FAILED(webview.add_PermissionRequested(permission_requested.Get(), &token))) {
        return os::Failure{"permission requests cannot be refused"};
    }
    return {};
}

}  // namespace webshell::win32
