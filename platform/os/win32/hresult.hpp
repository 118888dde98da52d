#pragma once

#include <windows.h>

#include <string_view>

#include "os/result.hpp"

namespace os::win32 {

// The error an HRESULT reports, its text prefixed with "<what>: " when `what` is given. One that
// wraps a Win32 error carries that error's code and text, as GetLastError would have given them;
// any other (E_FAIL, CO_E_NOTINITIALIZED, ...) carries no OS error code, and its text ends with
// the HRESULT in hexadecimal.
Error error_from_hresult(HRESULT result, std::string_view what = {});

}  // namespace os::win32
