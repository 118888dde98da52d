#include "native_window_win32.hpp"

#include <shlwapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app_local_address.hpp"
#include "dpi_win32.hpp"
#include "environment_failure.hpp"
#include "handles_win32.hpp"
#include "os/win32/wide.hpp"
#include "page_call_reply.hpp"
#include "page_requests_win32.hpp"
#include "runtime_missing_dialog.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/window_call_context.hpp"
#include "window_facts_win32.hpp"
#include "window_metrics_win32.hpp"

namespace webshell::win32 {

namespace {

constexpr wchar_t CLASS_NAME[] = L"CorvessaWindow";
constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD EX_STYLE = 0;

// A string that WebView2 allocated for us, freed with CoTaskMemFree.
struct CoTaskMemFreeDeleter {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreeDeleter>;

std::string utf8_of(const CoTaskString& text) {
    return text ? os::win32::to_utf8(text.get()) : std::string();
}

// The result of one of WebView2's asynchronous creations, shared with its completion handler,
// which may outlive the wait for it.
template <class T>
struct Pending {
    bool done = false;
    HRESULT result = E_PENDING;
    ComPtr<T> value;
};

// Runs the UI thread's messages until `done`, as a modal dialog does, so that the engine's
// completion handlers arrive. False when the event loop was asked to end meanwhile; the request
// is passed on to the outer loop.
bool pump_until(const bool& done) {
    MSG message;
    while (!done) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));
            }
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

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

}  // namespace

struct NativeWindowWin32::Parts {
    explicit Parts(std::string_view app_scheme) : address(app_scheme) {}

    const AppLocalAddress address;     // how the engine carries the application-local origin
    std::weak_ptr<WindowState> state;  // the neutral window, which owns this one
    std::optional<std::pair<double, double>> min_inner_size;
    std::shared_ptr<const Config> config;
    HWND window = nullptr;
    bool created = false;            // reported to the neutral code from now on
    bool placeholder_shown = false;  // the webview's background is the placeholder's
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webview;

    void fit_webview() const {
        RECT client{};
        if (controller && GetClientRect(window, &client)) {
            controller->put_Bounds(client);
        }
    }

    void report(WindowEvent event) const {
        if (!created) {
            return;
        }
        if (const auto locked = state.lock()) {
            engine::window_event(*locked, std::move(event));
        }
    }

    // The window is being destroyed: release the webview, then tell the neutral code. Nothing of
    // this object may be touched after window_destroyed, which may drop it.
    void destroyed() {
        if (controller) {
            controller->Close();
        }
        webview.Reset();
        controller.Reset();
        environment.Reset();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window = nullptr;
        if (!created) {
            return;
        }
        if (const auto locked = state.lock()) {
            engine::window_destroyed(*locked);
        }
    }
};

namespace {

using Parts = NativeWindowWin32::Parts;

LRESULT handle(Parts& parts, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO:
            if (parts.min_inner_size) {
                // At the DPI of the monitor the window is on now.
                set_min_track_size(*reinterpret_cast<MINMAXINFO*>(lparam),
                                   parts.min_inner_size->first, parts.min_inner_size->second, STYLE,
                                   EX_STYLE, dpi_for_window(window));
            }
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: take the size the system suggests, which keeps
            // the logical size.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            parts.fit_webview();
            parts.report(window_event::Resized{LOWORD(lparam), HIWORD(lparam)});
            return 0;
        case WM_MOVE: {
            RECT frame{};
            GetWindowRect(window, &frame);
            parts.report(window_event::Moved{frame.left, frame.top});
            return 0;
        }
        case WM_ACTIVATE:
            parts.report(window_event::Focused{LOWORD(wparam) != WA_INACTIVE});
            return 0;
        case WM_CLOSE:
            // The handlers see the request and cannot veto it: the window goes.
            parts.report(window_event::CloseRequested{});
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            parts.destroyed();
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* parts = reinterpret_cast<Parts*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (parts == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Nothing may unwind through the system's message dispatch.
    try {
        return handle(*parts, window, message, wparam, lparam);
    } catch (...) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

os::Result<ComPtr<ICoreWebView2Environment>> create_environment(const WindowResources& resources) {
    auto pending = std::make_shared<Pending<ICoreWebView2Environment>>();
    auto completed = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   HRESULT, ICoreWebView2Environment*>(
        [pending](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
            pending->result = environment != nullptr || FAILED(result) ? result : E_POINTER;
            pending->value = environment;
            pending->done = true;
            return S_OK;
        });
    HRESULT result = resources.environment_factory
                         ? resources.environment_factory(resources.user_data_dir, completed.Get())
                         : E_NOTIMPL;
    if (SUCCEEDED(result)) {
        if (!pump_until(pending->done)) {
            return os::Error{0, "the event loop ended while the webview was being created"};
        }
        result = pending->result;
    }
    if (FAILED(result)) {
        if (classify_environment_failure(result) == EnvironmentFailure::runtime_missing) {
            // The user learns what is missing and where to get it before start-up fails.
            (void)show_runtime_missing_dialog(nullptr);
        }
        return environment_error(result);
    }
    return pending->value;
}

os::Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment& environment,
                                                              HWND window) {
    auto pending = std::make_shared<Pending<ICoreWebView2Controller>>();
    auto completed = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                   HRESULT, ICoreWebView2Controller*>(
        [pending](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            pending->result = controller != nullptr || FAILED(result) ? result : E_POINTER;
            pending->value = controller;
            pending->done = true;
            return S_OK;
        });
    HRESULT result = environment.CreateCoreWebView2Controller(window, completed.Get());
    if (SUCCEEDED(result)) {
        if (!pump_until(pending->done)) {
            return os::Error{0, "the event loop ended while the webview was being created"};
        }
        result = pending->result;
    }
    if (FAILED(result)) {
        return hresult_error("the webview could not be created", result);
    }
    return pending->value;
}

// The live application and window, read on the UI thread while one call is answered.
class LiveCallContext final : public WindowCallContext {
  public:
    LiveCallContext(const WindowState& window, const Parts& parts)
        : WindowCallContext(window), parts_(parts) {}

    WindowFacts window() const override {
        std::optional<RECT> bounds;
        if (RECT area{}; parts_.controller && SUCCEEDED(parts_.controller->get_Bounds(&area))) {
            bounds = area;
        }
        return window_facts_of(parts_.window, bounds);
    }

  private:
    const Parts& parts_;
};

// Serves the embedded assets on the application-local origin; a missing key answers 404.
HRESULT serve_asset(Parts& parts, ICoreWebView2WebResourceRequestedEventArgs& args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoTaskString uri;
    if (FAILED(args.get_Request(&request)) || !request) {
        return S_OK;
    }
    {
        wchar_t* raw = nullptr;
        request->get_Uri(&raw);
        uri.reset(raw);
    }
    const auto path = parts.address.asset_path_of(utf8_of(uri));
    if (!path || !parts.environment || !parts.config) {
        return S_OK;  // not ours: the engine goes on as usual
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const auto& entries = parts.config->assets.entries;
    const auto found = entries.find(*path);
    if (found == entries.end()) {
        parts.environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
    } else {
        const auto& bytes = found->second;
        ComPtr<IStream> body;
        body.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
        const std::wstring headers =
            L"Content-Type: " + os::win32::to_wide(media_type_for_path(*path));
        parts.environment->CreateWebResourceResponse(body.Get(), 200, L"OK", headers.c_str(),
                                                     &response);
    }
    if (response) {
        args.put_Response(response.Get());
    }
    return S_OK;
}

// Sets the colour the webview shows wherever its page has not painted. False when the runtime
// is too old to take one.
bool set_default_background(ICoreWebView2Controller& controller, std::uint32_t rgb) {
    ComPtr<ICoreWebView2Controller2> controller2;
    if (FAILED(controller.QueryInterface(IID_ICoreWebView2Controller2, &controller2)) ||
        !controller2) {
        return false;
    }
    const COREWEBVIEW2_COLOR color{255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                   static_cast<BYTE>(rgb)};
    return SUCCEEDED(controller2->put_DefaultBackgroundColor(color));
}

constexpr std::uint32_t WHITE = 0xFFFFFF;

os::Result<void> connect_webview(Parts& parts) {
    ICoreWebView2& webview = *parts.webview.Get();
    EventRegistrationToken token{};

    // Before every navigation, each redirect included; a refused one is cancelled silently.
    auto navigation_starting =
        make_callback<ICoreWebView2NavigationStartingEventHandler,
                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                wchar_t* raw = nullptr;
                args->get_Uri(&raw);
                const CoTaskString uri(raw);
                const auto state = parts.state.lock();
                if (!state || !engine::navigation_allowed(
                                  *state, parts.address.from_engine_url(utf8_of(uri)))) {
                    args->put_Cancel(TRUE);
                }
                return S_OK;
            });
    if (FAILED(webview.add_NavigationStarting(navigation_starting.Get(), &token))) {
        return os::Error{0, "the navigation filter cannot be connected"};
    }

    // The first page has loaded (or failed to): from now on pages that paint no background of
    // their own show the usual white, not the placeholder's colour.
    auto navigation_completed =
        make_callback<ICoreWebView2NavigationCompletedEventHandler,
                      IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationCompletedEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
                if (parts.placeholder_shown && parts.controller) {
                    parts.placeholder_shown = false;
                    set_default_background(*parts.controller.Get(), WHITE);
                }
                return S_OK;
            });
    if (FAILED(webview.add_NavigationCompleted(navigation_completed.Get(), &token))) {
        return os::Error{0, "the end of the first page load cannot be watched"};
    }

    // Pages open no windows: the request is handled by creating none.
    auto new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler,
                                    IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NewWindowRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            args->put_Handled(TRUE);
            return S_OK;
        });
    if (FAILED(webview.add_NewWindowRequested(new_window.Get(), &token))) {
        return os::Error{0, "new windows cannot be refused"};
    }

    const std::wstring filter = os::win32::to_wide(parts.address.engine_origin()) + L"/*";
    auto resource_requested =
        make_callback<ICoreWebView2WebResourceRequestedEventHandler,
                      IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                return serve_asset(parts, *args);
            });
    if (FAILED(webview.AddWebResourceRequestedFilter(filter.c_str(),
                                                     COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) ||
        FAILED(webview.add_WebResourceRequested(resource_requested.Get(), &token))) {
        return os::Error{0, "the application-local origin cannot be served"};
    }

    // Page calls: window.chrome.webview.postMessage(...), which injects no global of ours. The
    // answer comes back as a message to the page, carrying the call's id.
    auto message_received =
        make_callback<ICoreWebView2WebMessageReceivedEventHandler,
                      IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                wchar_t* raw_source = nullptr;
                args->get_Source(&raw_source);
                const CoTaskString source(raw_source);
                wchar_t* raw_json = nullptr;
                args->get_WebMessageAsJson(&raw_json);
                const CoTaskString json(raw_json);
                const auto state = parts.state.lock();
                if (!state || !parts.webview || !parts.config) {
                    return S_OK;
                }
                // The origin is the engine's report of the sending page; nothing the page sends has
                // a say in it. One webview per window, labelled like it.
                const CallSite site{state->label, state->label,
                                    origin_of_page(parts.config->page_names.app_scheme,
                                                   parts.address.from_engine_url(utf8_of(source)))};
                const LiveCallContext context(*state, parts);
                const std::string reply =
                    answer_posted_call(parts.config->permissions, utf8_of(json), site, context);
                parts.webview->PostWebMessageAsJson(os::win32::to_wide(reply).c_str());
                return S_OK;
            });
    if (FAILED(webview.add_WebMessageReceived(message_received.Get(), &token))) {
        return os::Error{0, "the page-call bridge cannot be connected"};
    }

    // Downloads, permission requests and the context menu's other items are refused.
    return refuse_page_requests(webview);
}

}  // namespace

NativeWindowWin32::NativeWindowWin32(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

NativeWindowWin32::~NativeWindowWin32() {
    // Normally gone already (destroy() or a close); a window left over is taken down quietly.
    if (parts_ && parts_->window != nullptr) {
        parts_->created = false;
        DestroyWindow(parts_->window);
    }
}

os::Result<std::unique_ptr<NativeWindowWin32>> NativeWindowWin32::create(
    const std::shared_ptr<WindowState>& state, const engine::WindowSettings& settings,
    const WindowResources& resources) {
    if (!resources.config) {
        return os::Error{0, "the engine was not started"};
    }
    if (auto registered = register_window_class(); !registered) {
        return registered.error();
    }
    // The environment first: without a runtime, the dialog is all the user sees and no window
    // is ever made.
    auto environment = create_environment(resources);
    if (!environment) {
        return environment.error();
    }
    auto parts = std::make_unique<Parts>(resources.config->page_names.app_scheme);
    parts->environment = environment.value();
    parts->state = state;
    parts->min_inner_size = settings.min_inner_size;
    parts->config = resources.config;

    const std::wstring title = os::win32::to_wide(settings.title);
    // Created hidden at the system's place; sized once its monitor's DPI is known.
    WindowHandle window{CreateWindowExW(EX_STYLE, CLASS_NAME, title.c_str(), STYLE, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), parts.get())};
    if (!window) {
        return os::last_error();
    }
    parts->window = window.get();
    const UINT dpi = dpi_for_window(window.get());
    const PixelSize outer = outer_size_for_client(
        to_physical(settings.inner_size.first, settings.inner_size.second, dpi), STYLE, EX_STYLE,
        dpi);
    SetWindowPos(window.get(), nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (resources.icon != nullptr) {
        SendMessageW(window.get(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(resources.icon));
        SendMessageW(window.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(resources.icon));
    }

    auto controller = create_controller(*parts->environment.Get(), window.get());
    if (!controller) {
        return controller.error();  // the window goes with its handle, unreported
    }
    parts->controller = controller.value();
    // Until the first page has painted, the webview shows the placeholder's background rather
    // than white: the runtime draws no ring, but the window does not flash white.
    if (settings.placeholder) {
        parts->placeholder_shown =
            set_default_background(*parts->controller.Get(), settings.placeholder->background);
    }
    if (FAILED(parts->controller->get_CoreWebView2(&parts->webview)) || !parts->webview) {
        parts->controller->Close();
        return os::Error{0, "the webview could not be created"};
    }
    if (auto connected = connect_webview(*parts); !connected) {
        parts->controller->Close();
        return connected.error();
    }
    parts->fit_webview();
    const std::wstring start = os::win32::to_wide(parts->address.to_engine_url(settings.start_url));
    if (const HRESULT navigated = parts->webview->Navigate(start.c_str()); FAILED(navigated)) {
        parts->controller->Close();
        return hresult_error("the start page cannot be loaded", navigated);
    }

    parts->created = true;
    ShowWindow(window.get(), SW_SHOWDEFAULT);
    UpdateWindow(window.get());
    window.release();  // from now on the window's own messages end it
    return std::make_unique<NativeWindowWin32>(std::move(parts));
}

void NativeWindowWin32::eval(const std::string& script) {
    if (parts_->webview) {
        const std::wstring text = os::win32::to_wide(script);
        parts_->webview->ExecuteScript(text.c_str(), nullptr);
    }
}

void NativeWindowWin32::navigate(const std::string& url) {
    if (parts_->webview) {
        const std::wstring address = os::win32::to_wide(parts_->address.to_engine_url(url));
        parts_->webview->Navigate(address.c_str());
    }
}

void NativeWindowWin32::request_close() {
    if (parts_->window != nullptr) {
        SendMessageW(parts_->window, WM_CLOSE, 0, 0);
    }
}

void NativeWindowWin32::destroy() {
    if (parts_->window != nullptr) {
        DestroyWindow(parts_->window);
    }
}

}  // namespace webshell::win32
