#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app_local_address.hpp"
#include "com_callback.hpp"
#include "end_requests_win32.hpp"
#include "os/result.hpp"
#include "webshell/config.hpp"
#include "webshell/download_flow.hpp"
#include "webshell/engine.hpp"
#include "webview_environment.hpp"

namespace webshell::win32 {

// The styles of every window: an ordinary top-level window.
inline constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD WINDOW_EX_STYLE = 0;

// What every window of a run shares: the configuration, the default icon (null when the record
// has none that Windows can use), where and how webviews get their environment.
struct WindowResources {
    std::shared_ptr<const Config> config;
    HICON icon = nullptr;
    std::wstring user_data_dir;
    EnvironmentFactory environment_factory;
    // What the downloads of every window share (the one Save dialog among them), and the hand-off
    // to the UI thread on which the dialog is shown.
    std::shared_ptr<Downloads> downloads;
    std::function<void(std::function<void()>)> post;
    // Where the end of the session is handed on.
    std::shared_ptr<EndRequests> end_requests;
};

// A top-level Win32 window hosting one WebView2 controller that fills its client area, the
// engine's half of one window. Owned by the window's WindowState; the window procedure and the
// webview's handlers hold it by reference, and the webview is closed and released before it goes
// (destroyed). Created and used on the UI thread only.
class NativeWindowWin32 final : public engine::NativeWindow {
  public:
    // Creates the window and its webview, connects the filter, the app-local origin, the
    // page-call bridge and the window events, starts loading the start page and shows the
    // window. Without a WebView2 Runtime the runtime-missing dialog is shown first. A failure
    // leaves no window behind.
    static os::Result<std::unique_ptr<NativeWindowWin32>> create(
        const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings,
        const WindowResources& resources);

    explicit NativeWindowWin32(std::string_view app_scheme) : address(app_scheme) {}
    ~NativeWindowWin32() override;

    void eval(const std::string& script) override;
    void navigate(const std::string& url) override;
    void reload() override;
    os::Result<void> renew_webview() override;
    void request_close() override;
    void present() override;
    void destroy() override;

    // Makes the webview fill the client area.
    void fit_webview() const;

    // Creates a webview of `environment` in the window, with the placeholder's background until
    // its first page, its browser features off and every handler connected, filling the client
    // area; it loads nothing yet. A failure leaves no webview.
    os::Result<void> create_webview();

    const AppLocalAddress address;    // how the engine carries the application-local origin
    std::weak_ptr<WindowState> core;  // the neutral window, which owns this one
    std::optional<std::pair<double, double>> min_inner_size;
    std::shared_ptr<const Config> config;
    EnvironmentFactory environment_factory;  // where a new environment comes from, and its
    std::wstring user_data_dir;              // profile, should the browser process go
    std::optional<Placeholder> placeholder;  // shown by every new webview until its first page
    HWND window = nullptr;
    bool created = false;            // reported to the neutral code from now on
    bool placeholder_shown = false;  // the webview's background is the placeholder's
    bool minimised = false;          // the webview is hidden meanwhile
    std::shared_ptr<Downloads> downloads;
    std::function<void(std::function<void()>)> post;
    std::shared_ptr<EndRequests> end_requests;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webview;
    // Asked to keep little memory while the window is minimised; null on a runtime without it.
    ComPtr<ICoreWebView2_19> memory_target;
};

}  // namespace webshell::win32
