#include "proxy_settings_gtk.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include "proxy_environment.hpp"

namespace webshell::gtk {

namespace {

struct ProxySettingsFree {
    void operator()(WebKitNetworkProxySettings* settings) const noexcept {
        webkit_network_proxy_settings_free(settings);
    }
};

}  // namespace

void bypass_proxy_for_loopback(WebKitWebContext* context) {
    const auto proxies = proxy_from_environment(&std::getenv);
    if (!proxies) {
        return;
    }
    std::vector<const char*> ignore;
    for (const auto& host : proxies->ignore_hosts) {
        ignore.push_back(host.c_str());
    }
    ignore.push_back(nullptr);
    const std::unique_ptr<WebKitNetworkProxySettings, ProxySettingsFree> settings{
        webkit_network_proxy_settings_new(
            proxies->default_proxy ? proxies->default_proxy->c_str() : nullptr, ignore.data())};
    for (const auto& [scheme, proxy] : proxies->by_scheme) {
        webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), scheme.c_str(),
                                                           proxy.c_str());
    }
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings.get());
}

}  // namespace webshell::gtk
