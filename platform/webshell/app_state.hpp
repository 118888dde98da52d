#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/result.hpp"
#include "webshell/app.hpp"
#include "webshell/config.hpp"
#include "webshell/engine.hpp"
#include "webshell/page_recovery.hpp"
#include "webshell/window.hpp"

namespace webshell {

struct WindowState;

// A readable name for a type in error texts ("app::Counter").
std::string readable_type_name(std::type_index type);

// The application behind every AppHandle. The configuration, the engine and the state map are
// fixed before any handle exists and only read afterwards, from any thread; every other member
// belongs to the UI thread.
struct AppState {
    AppState(std::shared_ptr<const Config> config_, std::shared_ptr<engine::Engine> engine_,
             std::unordered_map<std::type_index, std::shared_ptr<void>> states_,
             std::vector<WindowEventHandler> handlers_)
        : config(std::move(config_)),
          engine(std::move(engine_)),
          states(std::move(states_)),
          window_event_handlers(std::move(handlers_)) {}

    const std::shared_ptr<const Config> config;
    const std::shared_ptr<engine::Engine> engine;
    const std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    const std::vector<WindowEventHandler> window_event_handlers;

    // UI thread only.
    bool running = false;                               // inside the engine's event loop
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

// The window behind every Window handle. `label` and `app` are fixed at creation and `alive` is
// atomic, so handles read them from any thread; every other member belongs to the UI thread. The
// engine's half is released on the UI thread when the window is destroyed.
struct WindowState : std::enable_shared_from_this<WindowState> {
    WindowState(std::string label_, std::shared_ptr<AppState> app_, NavigationFilter filter_)
        : label(std::move(label_)), app(std::move(app_)), navigation_filter(std::move(filter_)) {}

    const std::string label;
    const std::shared_ptr<AppState> app;
    std::atomic<bool> alive{false};

    // UI thread only.
    NavigationFilter navigation_filter;
    std::unique_ptr<engine::NativeWindow> native;  // null until built
    PageRecovery page;                             // what the shell made the window show
    // The geometry last reported to the handlers, so that only changes are reported.
    std::optional<window_event::Resized> reported_size;
    std::optional<window_event::Moved> reported_position;
};

}  // namespace webshell
