#include "ui_dispatch.hpp"

#include <glib.h>

#include <exception>
#include <memory>

namespace webshell::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    auto& task = *static_cast<Task*>(data);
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
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, boxed.release(), release_task);
}

}  // namespace webshell::gtk
