#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

namespace webshell::win32 {

// Starts creating a WebView2 environment whose profile lives in `user_data_dir`; the result
// arrives through `completed`, or the call fails at once with the HRESULT it returns. The seam
// where a stand-in runtime can replace the real one.
using EnvironmentFactory =
    std::function<HRESULT(const std::wstring& user_data_dir,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed)>;

// The real one: CreateCoreWebView2EnvironmentWithOptions of WebView2Loader.dll, which ships
// beside the executable and finds the installed WebView2 Runtime. A missing or unusable loader
// fails with the system's error.
EnvironmentFactory loader_environment_factory();

}  // namespace webshell::win32
