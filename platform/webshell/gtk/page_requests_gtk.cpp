#include "page_requests_gtk.hpp"

namespace webshell::gtk {

namespace {

// Each handler returns TRUE: handled, so the engine's default (a dialog, full screen) never runs.

gboolean on_permission_request(WebKitWebView* /*view*/, WebKitPermissionRequest* request,
                               gpointer /*data*/) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_run_file_chooser(WebKitWebView* /*view*/, WebKitFileChooserRequest* request,
                             gpointer /*data*/) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean on_print(WebKitWebView* /*view*/, WebKitPrintOperation* /*operation*/, gpointer /*data*/) {
    return TRUE;
}

gboolean on_enter_fullscreen(WebKitWebView* /*view*/, gpointer /*data*/) {
    return TRUE;
}

}  // namespace

void deny_page_requests(WebKitWebView* view) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), nullptr);
}

}  // namespace webshell::gtk
