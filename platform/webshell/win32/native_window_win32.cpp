#include "native_window_win32.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app_scheme_win32.hpp"
#include "bridge_win32.hpp"
#include "context_menu_win32.hpp"
#include "download_policy_win32.hpp"
#include "dpi_win32.hpp"
#include "environment_failure.hpp"
#include "external_schemes_win32.hpp"
#include "handles_win32.hpp"
#include "later_interface_win32.hpp"
#include "navigation_policy_win32.hpp"
#include "os/win32/hresult.hpp"
#include "os/win32/wide.hpp"
#include "page_recovery_win32.hpp"
#include "page_requests_win32.hpp"
#include "placeholder_win32.hpp"
#include "webview_creation_win32.hpp"
#include "webview_settings_win32.hpp"
#include "window_events_win32.hpp"
#include "window_metrics_win32.hpp"

namespace webshell::win32 {

namespace {

// Named after the app by the build: the setup of one app finds its own windows, never those of
// another app built on this shell.
constexpr wchar_t CLASS_NAME[] = CORVESSA_MAIN_WINDOW_CLASS;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* native = reinterpret_cast<NativeWindowWin32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (native == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Nothing may unwind through the system's message dispatch.
    try {
        return handle_window_message(*native, window, message, wparam, lparam);
    } catch (...) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

os::Result<void> register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = CLASS_NAME;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return os::last_error();
    }
    return {};
}

// The webview's browser features the shell does not offer are turned off; then its handlers: the
// navigation filter, the end of the first load, the failures of the engine's processes and the
// loads that follow them, the app-local origin, the page-call bridge and the Save dialog for
// downloads; then permission requests, external schemes and the context menu's other items are
// refused. The first that fails ends it.
os::Result<void> connect_webview(NativeWindowWin32& native) {
    ICoreWebView2& webview = *native.webview.Get();
    turn_off_browser_features(webview);
    for (auto connect :
         {connect_navigation_policy, remove_placeholder_when_loaded, report_process_failures,
          serve_app_scheme, connect_bridge, save_downloads}) {
        if (auto connected = connect(native); !connected) {
            return connected;
        }
    }
    for (auto refuse : {deny_page_requests, refuse_external_schemes, limit_context_menu}) {
        if (auto refused = refuse(webview); !refused) {
            return refused;
        }
    }
    native.memory_target =
        later_interface<ICoreWebView2_19>(webview, IID_ICoreWebView2_19, "ICoreWebView2_19",
                                          "lower its memory use while the window is minimised");
    return {};
}

}  // namespace

void NativeWindowWin32::fit_webview() const {
    RECT client{};
    if (controller && GetClientRect(window, &client)) {
        controller->put_Bounds(client);
    }
}

os::Result<void> NativeWindowWin32::create_webview() {
    auto made = create_controller(*environment.Get(), window);
    if (!made) {
        return made.error();
    }
    controller = made.value();
    // Until the first page has painted, the webview shows the placeholder's background rather
    // than white: the runtime draws no ring, but the window does not flash white.
    if (placeholder) {
        placeholder_shown = show_placeholder(*controller.Get(), *placeholder);
    }
    os::Result<void> connected = os::Failure{"the webview could not be created"};
    if (SUCCEEDED(controller->get_CoreWebView2(&webview)) && webview) {
        connected = connect_webview(*this);
    }
    if (!connected) {
        controller->Close();
        memory_target.Reset();
        webview.Reset();
        controller.Reset();
        return connected;
    }
    fit_webview();
    return {};
}

NativeWindowWin32::~NativeWindowWin32() {
    // Normally gone already (destroy() or a close); a window left over is taken down quietly.
    if (window != nullptr) {
        created = false;
        DestroyWindow(window);
    }
}

os::Result<std::unique_ptr<NativeWindowWin32>> NativeWindowWin32::create(
    const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings,
    const WindowResources& resources) {
    if (!resources.config) {
        return os::Failure{"the engine was not started"};
    }
    if (auto registered = register_window_class(); !registered) {
        return registered.error();
    }
    // The environment first: without a runtime, the dialog is all the user sees and no window
    // is ever made.
    auto environment = create_environment(resources.environment_factory, resources.user_data_dir);
    if (!environment) {
        return environment.error();
    }
    auto native = std::make_unique<NativeWindowWin32>(resources.config->page_names.app_scheme);
    native->environment = environment.value();
    native->core = core;
    native->min_inner_size = settings.min_inner_size;
    native->config = resources.config;
    native->environment_factory = resources.environment_factory;
    native->user_data_dir = resources.user_data_dir;
    native->placeholder = settings.placeholder;
    native->downloads = resources.downloads;
    native->post = resources.post;
    native->end_requests = resources.end_requests;

    const std::wstring title = os::win32::to_wide(settings.title);
    // Created hidden at the system's place; sized once its monitor's DPI is known.
    WindowHandle window{CreateWindowExW(WINDOW_EX_STYLE, CLASS_NAME, title.c_str(), WINDOW_STYLE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), native.get())};
    if (!window) {
        return os::last_error();
    }
    native->window = window.get();
    const UINT dpi = dpi_for_window(window.get());
    const PixelSize outer = outer_size_for_client(
        to_physical(settings.inner_size.first, settings.inner_size.second, dpi), WINDOW_STYLE,
        WINDOW_EX_STYLE, dpi);
    SetWindowPos(window.get(), nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (resources.icon != nullptr) {
        SendMessageW(window.get(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(resources.icon));
        SendMessageW(window.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(resources.icon));
    }

    if (auto created = native->create_webview(); !created) {
        return created.error();  // the window goes with its handle, unreported
    }
    const std::wstring start =
        os::win32::to_wide(native->address.to_engine_url(settings.start_url));
    if (const HRESULT navigated = native->webview->Navigate(start.c_str()); FAILED(navigated)) {
        native->controller->Close();
        return os::win32::error_from_hresult(navigated, "the start page cannot be loaded");
    }

    native->created = true;
    ShowWindow(window.get(), SW_SHOWDEFAULT);
    UpdateWindow(window.get());
    window.release();  // from now on the window's own messages end it
    return native;
}

void NativeWindowWin32::eval(const std::string& script) {
    if (webview) {
        const std::wstring text = os::win32::to_wide(script);
        webview->ExecuteScript(text.c_str(), nullptr);
    }
}

void NativeWindowWin32::navigate(const std::string& url) {
    if (webview) {
        const std::wstring target = os::win32::to_wide(address.to_engine_url(url));
        webview->Navigate(target.c_str());
    }
}

void NativeWindowWin32::reload() {
    if (webview) {
        webview->Reload();
    }
}

os::Result<void> NativeWindowWin32::renew_webview() {
    return win32::renew_webview(*this);
}

void NativeWindowWin32::request_close() {
    if (window != nullptr) {
        SendMessageW(window, WM_CLOSE, 0, 0);
    }
}

void NativeWindowWin32::present() {
    if (window == nullptr) {
        return;
    }
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    // Granted when the system lets this program take the foreground: a second start of the app
    // that asked for the window hands that right on. Otherwise the window's taskbar button
    // flashes.
    SetForegroundWindow(window);
    // The window passes the focus on to the page (WM_SETFOCUS).
    SetFocus(window);
}

void NativeWindowWin32::destroy() {
    if (window != nullptr) {
        DestroyWindow(window);
    }
}

}  // namespace webshell::win32
