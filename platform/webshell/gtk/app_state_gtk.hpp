#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "os/result.hpp"
#include "webshell/app.hpp"
#include "webshell/config.hpp"
#include "webshell/window.hpp"

namespace webshell {

struct WindowState;

// A readable name for a type in error texts ("corvessa::BackendProcess").
std::string readable_type_name(std::type_index type);

// The application behind every AppHandle. The configuration and the state map are fixed before
// any handle exists and only read afterwards, from any thread; every other member belongs to the
// UI thread.
struct AppState {
    AppState(std::shared_ptr<const Config> config_,
             std::unordered_map<std::type_index, std::shared_ptr<void>> states_,
             std::vector<WindowEventHandler> handlers_)
        : config(std::move(config_)),
          states(std::move(states_)),
          window_event_handlers(std::move(handlers_)) {}

    const std::shared_ptr<const Config> config;
    const std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    const std::vector<WindowEventHandler> window_event_handlers;

    // UI thread only, and only while Builder::run runs.
    GMainLoop* loop = nullptr;
    gtk::GObjectPtr<WebKitWebContext> web_context;
    gtk::GObjectPtr<GdkPixbuf> default_icon;            // absent when the record's icon is unusable
    std::vector<std::shared_ptr<WindowState>> windows;  // the live windows
    bool setup_done = false;
    bool ended = false;  // the setup hook failed: no event is delivered any more
    std::optional<os::Error> setup_error;

    // Hands one window event to the handlers. Events that arrive before the setup hook has
    // returned, or while a handler runs, wait in `pending` and are delivered in order later.
    void deliver(Window window, WindowEvent event);
    // Delivers what waits in `pending`; called once the setup hook has returned.
    void drain_pending_events();
    // Drops the events still waiting, which would otherwise keep their windows, and through them
    // this state, alive after the run.
    void discard_pending_events() { pending_.clear(); }
    // Called when a window is gone: ends the loop once the last one is gone after set-up.
    void quit_if_no_window_left();

  private:
    std::deque<std::pair<Window, WindowEvent>> pending_;
    bool delivering_ = false;
};

}  // namespace webshell
