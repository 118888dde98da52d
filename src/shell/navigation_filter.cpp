#include "shell/navigation_filter.hpp"

#include <string_view>

#include "config/page_names.hpp"

namespace corvessa {
namespace {

// The backend listens on IPv4 loopback only. The comparison is on the host text: the loopback
// name and the IPv6 loopback address are other hosts as far as the window is concerned.
constexpr std::string_view BACKEND_HOST = "127.0.0.1";
constexpr std::string_view ASSET_SCHEME = "asset";

}  // namespace

bool allow_navigation(const webshell::Url& url) {
    if (url.scheme == APP_SCHEME || url.scheme == ASSET_SCHEME) {
        return true;
    }
    return url.host.has_value() && *url.host == BACKEND_HOST;
}

}  // namespace corvessa
