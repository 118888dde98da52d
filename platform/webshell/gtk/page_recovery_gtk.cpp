#include "page_recovery_gtk.hpp"

#include <webkit2/webkit2.h>

#include "native_window_gtk.hpp"
#include "navigation_policy_gtk.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"

namespace webshell::gtk {

namespace {

NativeWindowGtk& native_from(gpointer data) {
    return *static_cast<NativeWindowGtk*>(data);
}

ProcessFailureReason reason_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return ProcessFailureReason::crashed;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return ProcessFailureReason::memory_exceeded;
        default:
            return ProcessFailureReason::ended;
    }
}

// The web view shares one process between the main frame and its sub-frames, so its end is the
// page's. The core writes the record and carries out its answer.
void on_web_process_terminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    WindowState& core = native_from(data).core;
    if (core.alive) {
        engine::page_process_failed(core, {EngineProcess::page, reason_of(reason)});
    }
}

// A page has loaded when a load that committed a document ends, an error page's included; a load
// that failed before committing is followed by the error page's own.
constexpr char COMMITTED_KEY[] = "webshell-load-committed";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            g_object_set_data(G_OBJECT(view), COMMITTED_KEY, nullptr);
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // An address without a host commits before the guard can stop it; the core gives the
            // window its page back, and the end of this load is not the page's.
            const char* uri = webkit_web_view_get_uri(view);
            if (refused_main_frame_commit(view, uri)) {
                engine::refused_page_committed(native_from(data).core, uri);
            } else {
                g_object_set_data(G_OBJECT(view), COMMITTED_KEY, GINT_TO_POINTER(1));
            }
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            if (g_object_get_data(G_OBJECT(view), COMMITTED_KEY) != nullptr) {
                g_object_set_data(G_OBJECT(view), COMMITTED_KEY, nullptr);
                engine::page_loaded(native_from(data).core);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void report_process_failures(NativeWindowGtk& native) {
    WebKitWebView* view = native.web_view.get();
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &native);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &native);
}

}  // namespace webshell::gtk
