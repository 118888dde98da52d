#include "download_policy_win32.hpp"

#include "com_callback.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

os::Result<void> refuse_downloads(ICoreWebView2& webview) {
    ComPtr<ICoreWebView2_4> webview4;
    if (FAILED(webview.QueryInterface(IID_ICoreWebView2_4, &webview4)) || !webview4) {
        platform_log(PlatformLogLevel::warn,
                     "the WebView2 runtime is too old to refuse downloads (ICoreWebView2_4)");
        return {};
    }
    auto download_starting = make_callback<ICoreWebView2DownloadStartingEventHandler,
                                           IID_ICoreWebView2DownloadStartingEventHandler,
                                           ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            args->put_Cancel(TRUE);
            args->put_Handled(TRUE);  // no download UI either
            return S_OK;
        });
    EventRegistrationToken token{};
    if (FAILED(webview4->add_DownloadStarting(download_starting.Get(), &token))) {
        return os::Failure{"downloads cannot be refused"};
    }
    return {};
}

}  // namespace webshell::win32
