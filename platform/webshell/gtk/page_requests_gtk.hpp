#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Denies what a page may ask of the shell beyond showing itself, for which the shell has no
// feature: permission requests (notifications, camera and microphone, location, ...), file
// choosers, printing and full screen. The engine would otherwise open its own dialogs or change
// the window, which a page could use to pass itself off as the system. UI thread.
void deny_page_requests(WebKitWebView* view);

}  // namespace webshell::gtk
