#pragma once

#include <string_view>

namespace corvessa {

// The scheme of the application-local origin, under which the webview shell serves the loading
// page: "corvessa://localhost/index.html". The navigation filter lets it pass.
inline constexpr std::string_view APP_SCHEME = "corvessa";

// The name of the channel a page of the application-local origin calls the shell through, on an
// engine whose pages call through named channels.
inline constexpr std::string_view PAGE_CALL_CHANNEL = "corvessa";

}  // namespace corvessa
