#pragma once

#include "native_window_win32.hpp"
#include "os/result.hpp"

namespace webshell::win32 {

// Serves the record's assets on the application-local origin, as the engine carries it
// (AppLocalAddress): every request of that origin, of any kind, gets the answer every engine gives
// (asset_response), the asset exactly as stored or "Not Found". Requests of any other origin are
// left to the engine. An error when the origin cannot be served. UI thread.
os::Result<void> serve_app_scheme(NativeWindowWin32& native);

}  // namespace webshell::win32
