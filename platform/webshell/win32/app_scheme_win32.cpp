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

using Parts = NativeWindowWin32::Parts;

HRESULT serve_asset(Parts& parts, ICoreWebView2WebResourceRequestedEventArgs& args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args.get_Request(&request)) || !request) {
        return S_OK;
    }
    const std::string uri = read_string([&](LPWSTR* text) { return request->get_Uri(text); });
    const std::optional<std::string> path = parts.address.asset_path_of(uri);
    if (!path || !parts.environment || !parts.config) {
        return S_OK;  // not ours: the engine goes on as usual
    }
    const AssetResponse answer = asset_response(parts.config->assets, *path);
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(answer.body.data(), static_cast<UINT>(answer.body.size())));
    const std::wstring reason = os::win32::to_wide(answer.reason);
    const std::wstring headers = L"Content-Type: " + os::win32::to_wide(answer.content_type);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    parts.environment->CreateWebResourceResponse(body.Get(), answer.status, reason.c_str(),
                                                 headers.c_str(), &response);
    if (response) {
        args.put_Response(response.Get());
    }
    return S_OK;
}

}  // namespace

os::Result<void> serve_app_scheme(Parts& parts) {
    const std::wstring filter = os::win32::to_wide(parts.address.engine_origin()) + L"/*";
    auto resource_requested =
        make_callback<ICoreWebView2WebResourceRequestedEventHandler,
                      IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                return serve_asset(parts, *args);
            });
    EventRegistrationToken token{};
    if (FAILED(parts.webview->AddWebResourceRequestedFilter(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) ||
        FAILED(parts.webview->add_WebResourceRequested(resource_requested.Get(), &token))) {
        return os::Failure{"the application-local origin cannot be served"};
    }
    return {};
}

}  // namespace webshell::win32
