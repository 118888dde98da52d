#pragma once

#include <windows.h>

#include "os/result.hpp"

namespace webshell::win32 {

// What a failed creation of the webview's environment means for the user.
enum class EnvironmentFailure {
    // No usable WebView2 Runtime on this machine for this user: the runtime-missing dialog is
    // shown before the window build fails.
    runtime_missing,
    // Anything else (the user-data folder cannot be created, the runtime does not start, ...):
    // an ordinary start-up failure.
    other,
};

EnvironmentFailure classify_environment_failure(HRESULT result) noexcept;

// The error that a failed environment creation gives the window build.
os::Error environment_error(HRESULT result);

}  // namespace webshell::win32
