#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "com_callback.hpp"
#include "os/result.hpp"
#include "webview_environment.hpp"

namespace webshell::win32 {

// WebView2 creates its environment and its controllers asynchronously, with a completion handler
// that the UI thread's messages deliver. A window is built in one go, so each creation below
// runs the UI thread's messages until its handler has come, as a modal dialog does. UI thread.

// The environment of a window's webview, its profile in `user_data_dir`. Without a usable
// WebView2 Runtime the runtime-missing dialog is shown before the error returns.
os::Result<ComPtr<ICoreWebView2Environment>> create_environment(const EnvironmentFactory& factory,
                                                                const std::wstring& user_data_dir);

// A webview controller filling `window`, from `environment`.
os::Result<ComPtr<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment& environment,
                                                              HWND window);

}  // namespace webshell::win32
