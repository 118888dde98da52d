#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Keeps the loopback host away from any proxy. The web view honours the proxies named in the
// environment for every request, loopback included (browsers of the other engine never proxy
// loopback), so the backend's pages would go to the proxy while the health probe reaches the
// backend directly. When the environment names a proxy, the same proxies are set on the context
// with loopback added to the hosts that go direct; otherwise the system's settings stay. UI thread.
void bypass_proxy_for_loopback(WebKitWebContext* context);

}  // namespace webshell::gtk
