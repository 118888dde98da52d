#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webshell::gtk {

// The proxies that the environment names, read as GLib, libsoup and curl read them:
// `<scheme>_proxy` (else `<SCHEME>_PROXY`) for http, https and ftp, `all_proxy` (else
// `ALL_PROXY`) for every other request, and `no_proxy` (else `NO_PROXY`) for the hosts that go
// direct. A proxy written without a scheme ("proxy:3128") is an HTTP proxy.
struct ProxyEnvironment {
    std::optional<std::string> default_proxy;
    std::vector<std::pair<std::string, std::string>> by_scheme;  // {scheme, proxy URI}
    // The environment's own entries, then the loopback host in its three forms, which never go
    // through a proxy.
    std::vector<std::string> ignore_hosts;
};

// nullopt when the environment names no proxy: the system's settings then apply unchanged.
std::optional<ProxyEnvironment> proxy_from_environment(
    const std::function<const char*(const char*)>& lookup);

}  // namespace webshell::gtk
