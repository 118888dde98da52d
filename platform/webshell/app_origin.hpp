#pragma once

#include <string>
#include <string_view>

#include "webshell/url.hpp"

namespace webshell {

// The host of the application-local origin "corvessa://localhost". Requests of the app scheme
// for any other host are answered as not found.
inline constexpr std::string_view APP_LOCAL_HOST = "localhost";

// The address of an application page named by its path relative to the asset table's root:
// "index.html" (or "/index.html") gives "corvessa://localhost/index.html".
std::string app_page_url(std::string_view relative_path);

// The media type an asset is served with, chosen by the extension of its path (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string_view media_type_for_path(std::string_view path) noexcept;

}  // namespace webshell
