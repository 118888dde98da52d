#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webshell::win32 {

// WebView2 serves the application-local origin through WebResourceRequested, which only sees
// requests of schemes the engine already knows; so the origin "<scheme>://localhost" is carried
// by the engine as "https://<scheme>.localhost", a name that never leaves the machine
// (".localhost" is reserved for loopback) and that the handler answers before any network is
// tried. Everything outside the engine keeps seeing the application-local address. The scheme is
// the application's, checked as usable (check_app_scheme), so it is also a valid host label.
// Immutable; any thread.
class AppLocalAddress {
  public:
    explicit AppLocalAddress(std::string_view app_scheme);

    // The origin as the engine carries it: "https://<scheme>.localhost".
    const std::string& engine_origin() const noexcept { return engine_origin_; }

    // The engine's form of `url`: an application-local address moves to the engine's origin,
    // anything else is returned as it is.
    std::string to_engine_url(std::string_view url) const;

    // The shell's form of an address the engine reports: the inverse of to_engine_url.
    std::string from_engine_url(std::string_view url) const;

    // The asset path ("/index.html") that an engine address of the application-local origin asks
    // for, without query or fragment; nullopt for addresses of any other origin.
    std::optional<std::string> asset_path_of(std::string_view engine_url) const;

  private:
    std::string app_origin_;     // "<scheme>://localhost"
    std::string engine_origin_;  // "https://<scheme>.localhost"
};

}  // namespace webshell::win32
