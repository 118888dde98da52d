#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webshell::win32 {

// WebView2 serves the application-local origin through WebResourceRequested, which only sees
// requests of schemes the engine already knows; so the origin "corvessa://localhost" is carried
// by the engine as "https://corvessa.localhost", a name that never leaves the machine (".localhost"
// is reserved for loopback) and that the handler answers before any network is tried. Everything
// outside the engine keeps seeing the application-local address.
inline constexpr std::string_view ENGINE_APP_ORIGIN = "https://corvessa.localhost";

// The engine's form of `url`: an application-local address moves to ENGINE_APP_ORIGIN, anything
// else is returned as it is.
std::string to_engine_url(std::string_view url);

// The shell's form of an address the engine reports: the inverse of to_engine_url.
std::string from_engine_url(std::string_view url);

// The asset path ("/index.html") that an engine address of the application-local origin asks
// for, without query or fragment; nullopt for addresses of any other origin.
std::optional<std::string> asset_path_of(std::string_view engine_url);

}  // namespace webshell::win32
