#include "app_scheme_win32.hpp"

#include <shlwapi.h>

#include <optional>
#include <string>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "os/win32/wide.hpp"
#include "webshell/asset_response.hpp"

namespace webshell::win32 {

namespace {

HRESULT serve_asset(NativeWindowWin32& native, ICoreWebView2WebResourceRequestedEventArgs& args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args.get_Request(&request)) || !request) {
        return S_OK;
    }
    const std::string uri = read_string([&](LPWSTR* text) { return request->get_Uri(text); });
    const std::optional<std::string> path = native.address.asset_path_of(uri);
    if (!path || !native.environment || !native.config) {
        return S_OK;  // not ours: the engine goes on as usual
    }
    const AssetResponse answer = asset_response(native.config->assets, *path);
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(answer.body.data(), static_cast<UINT>(answer.body.size())));
    const std::wstring reason = os::win32::to_wide(answer.reason);
    const std::wstring headers = L"Content-Type: " + os::win32::to_wide(answer.content_type);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    native.environment->CreateWebResourceResponse(body.Get(), answer.status, reason.c_str(),
                                                  headers.c_str(), &response);
    if (response) {
        args.put_Response(response.Get());
    }
    return S_OK;
}

}  // namespace

os::Result<void> serve_app_scheme(NativeWindowWin32& native) {
    const std::wstring filter = os::win32::to_wide(native.address.engine_origin()) + L"/*";
    auto resource_requested =
        make_callback<ICoreWebView2WebResourceRequestedEventHandler,
                      IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>(
            [&native](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                return serve_asset(native, *args);
            });
    EventRegistrationToken token{};
    if (FAILED(native.webview->AddWebResourceRequestedFilter(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) ||
        FAILED(native.webview->add_WebResourceRequested(resource_requested.Get(), &token))) {
        return os::Failure{"the application-local origin cannot be served"};
    }
    return {};
}

}  // namespace webshell::win32
