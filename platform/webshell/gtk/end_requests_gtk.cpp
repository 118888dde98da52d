#include "end_requests_gtk.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <exception>
#include <utility>

namespace webshell::gtk {

EndRequestWatch::~EndRequestWatch() {
    stop();
}

void EndRequestWatch::start(std::function<void(std::string_view why)> on_request) {
    on_request_ = std::move(on_request);
    if (!sources_.empty()) {
        return;
    }
    // GLib keeps pointers to these elements: the vector is not changed again until stop().
    sources_ = {{this, SIGTERM, "SIGTERM"}, {this, SIGINT, "SIGINT"}, {this, SIGHUP, "SIGHUP"}};
    for (auto& source : sources_) {
        source.id = g_unix_signal_add(source.signal, &EndRequestWatch::on_signal, &source);
    }
}

void EndRequestWatch::stop() noexcept {
    for (auto& source : sources_) {
        if (source.id != 0) {
            // The last source of a signal gone, GLib puts back its default action.
            g_source_remove(std::exchange(source.id, 0));
        }
    }
    sources_.clear();
}

int EndRequestWatch::on_signal(void* data) noexcept {
    auto& source = *static_cast<Source*>(data);
    // This source is removed by returning G_SOURCE_REMOVE; the others here.
    source.id = 0;
    source.watch->fire(source.signal);
    return G_SOURCE_REMOVE;
}

void EndRequestWatch::fire(int signal) noexcept {
    const char* name = "a signal";
    for (auto& source : sources_) {
        if (source.signal == signal) {
            name = source.name;
        }
        if (source.id != 0) {
            g_source_remove(std::exchange(source.id, 0));
        }
    }
    // Nothing may unwind into GLib.
    try {
        if (on_request_) {
            on_request_(name);
        }
    } catch (const std::exception& error) {
        g_critical("handling %s failed: %s", name, error.what());
    } catch (...) {
        g_critical("handling %s failed", name);
    }
}

}  // namespace webshell::gtk
