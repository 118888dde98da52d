#include "proxy_environment.hpp"

#include <array>
#include <string_view>

namespace webshell::gtk {

namespace {

// The lower-case spelling wins, as with curl and GLib.
std::optional<std::string> read_either(const std::function<const char*(const char*)>& lookup,
                                       const std::string& lower, const std::string& upper) {
    for (const std::string* name : {&lower, &upper}) {
        const char* value = lookup(name->c_str());
        if (value != nullptr && *value != '\0') {
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string with_scheme(std::string proxy) {
    if (proxy.find("://") == std::string::npos) {
        proxy.insert(0, "http://");
    }
    return proxy;
}

std::vector<std::string> split_hosts(std::string_view list) {
    std::vector<std::string> hosts;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) {
            entry.remove_suffix(1);
        }
        if (!entry.empty()) {
            hosts.emplace_back(entry);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return hosts;
}

}  // namespace

std::optional<ProxyEnvironment> proxy_from_environment(
    const std::function<const char*(const char*)>& lookup) {
    ProxyEnvironment proxies;
    for (const std::string scheme : {"http", "https", "ftp"}) {
        const std::string name = scheme + "_proxy";
        if (auto proxy = read_either(lookup, name, upper_case(name))) {
            proxies.by_scheme.emplace_back(scheme, with_scheme(std::move(*proxy)));
        }
    }
    if (auto proxy = read_either(lookup, "all_proxy", "ALL_PROXY")) {
        proxies.default_proxy = with_scheme(std::move(*proxy));
    }
    if (proxies.by_scheme.empty() && !proxies.default_proxy) {
        return std::nullopt;
    }
    if (auto direct = read_either(lookup, "no_proxy", "NO_PROXY")) {
        proxies.ignore_hosts = split_hosts(*direct);
    }
    for (const char* loopback : {"localhost", "127.0.0.0/8", "::1"}) {
        proxies.ignore_hosts.emplace_back(loopback);
    }
    return proxies;
}

}  // namespace webshell::gtk
