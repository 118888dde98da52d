#pragma once

#include <glib-object.h>

#include <memory>

namespace webshell::gtk {

// Owns one strong reference of a GObject and drops it when destroyed. Use on the UI thread only:
// the last unref of a widget must happen there.
struct GObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new strong reference of `object` (sinking a floating one).
template <class T>
GObjectPtr<T> ref_sink(T* object) noexcept {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// Adopts a reference that the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
    return GObjectPtr<T>(object);
}

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GMainLoopUnref {
    void operator()(GMainLoop* loop) const noexcept { g_main_loop_unref(loop); }
};
using GMainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace webshell::gtk
