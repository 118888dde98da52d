#include "webview_creation_win32.hpp"

#include <memory>

#include "environment_failure.hpp"
#include "os/win32/hresult.hpp"
#include "runtime_missing_dialog.hpp"

namespace webshell::win32 {

namespace {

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

// The completion handler of a creation: it keeps what the runtime gave in `pending`, where a
// success without an object counts as E_POINTER.
template <class Handler, const IID& HANDLER_ID, class T>
ComPtr<Handler> completion_into(const std::shared_ptr<Pending<T>>& pending) {
    return make_callback<Handler, HANDLER_ID, HRESULT, T*>(
        [pending](HRESULT result, T* value) -> HRESULT {
            pending->result = value != nullptr || FAILED(result) ? result : E_POINTER;
            pending->value = value;
            pending->done = true;
            return S_OK;
        });
}

// Waits for the creation that `started` began, if it began: the runtime's result, or the failure
// to start.
template <class T>
os::Result<HRESULT> wait_for(const Pending<T>& pending, HRESULT started) {
    if (FAILED(started)) {
        return started;
    }
    if (!pump_until(pending.done)) {
        return os::Failure{"the event loop ended while the webview was being created"};
    }
    return pending.result;
}

}  // namespace

os::Result<ComPtr<ICoreWebView2Environment>> create_environment(const EnvironmentFactory& factory,
                                                                const std::wstring& user_data_dir) {
    auto pending = std::make_shared<Pending<ICoreWebView2Environment>>();
    const auto completed =
        completion_into<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(pending);
    const auto result =
        wait_for(*pending, factory ? factory(user_data_dir, completed.Get()) : E_NOTIMPL);
    if (!result) {
        return result.error();
    }
    if (FAILED(result.value())) {
        if (classify_environment_failure(result.value()) == EnvironmentFailure::runtime_missing) {
            // The user learns what is missing and where to get it before start-up fails.
            (void)show_runtime_missing_dialog(nullptr);
        }
        return environment_error(result.value());
    }
    return pending->value;
}

os::Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment& environment,
                                                              HWND window) {
    auto pending = std::make_shared<Pending<ICoreWebView2Controller>>();
    const auto completed =
        completion_into<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(pending);
    const auto result =
        wait_for(*pending, environment.CreateCoreWebView2Controller(window, completed.Get()));
    if (!result) {
        return result.error();
    }
    if (FAILED(result.value())) {
        return os::win32::error_from_hresult(result.value(), "the webview could not be created");
    }
    return pending->value;
}

}  // namespace webshell::win32
