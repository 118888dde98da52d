#include "ui_dispatch.hpp"

#include <glib.h>

#include <exception>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#define WEBSHELL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WEBSHELL_TSAN 1
#endif
#endif
#ifdef WEBSHELL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace webshell::gtk {

namespace {

using Task = std::function<void()>;

// GLib orders g_idle_add_full on the posting thread before the task's run on the UI thread, but
// through its own locks, which ThreadSanitizer cannot see in an uninstrumented GLib: without
// these two marks it reports every task's captures as racing with their construction.
void mark_handed_over([[maybe_unused]] Task* task) {
#ifdef WEBSHELL_TSAN
    __tsan_release(task);
#endif
}
void mark_taken_over([[maybe_unused]] Task* task) {
#ifdef WEBSHELL_TSAN
    __tsan_acquire(task);
#endif
}

gboolean run_task(gpointer data) {
    auto& task = *static_cast<Task*>(data);
    mark_taken_over(&task);
    // Exceptions must not unwind through GLib's dispatcher.
    try {
        task();
    } catch (const std::exception& error) {
        g_critical("a task on the UI thread failed: %s", error.what());
    } catch (...) {
        g_critical("a task on the UI thread failed with an unknown exception");
    }
    return G_SOURCE_REMOVE;
}

void release_task(gpointer data) {
    std::unique_ptr<Task>(static_cast<Task*>(data));
}

}  // namespace

void post_to_ui(std::function<void()> task) {
    // g_idle_add_full rather than g_main_context_invoke: invoke would run the task at once on a
    // thread that manages to acquire the context, which after the loop has ended is any thread.
    auto boxed = std::make_unique<Task>(std::move(task));
    mark_handed_over(boxed.get());
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, boxed.release(), release_task);
}

}  // namespace webshell::gtk
