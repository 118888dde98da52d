#include "webshell/app.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/page_names.hpp"
#include "webshell/platform_log_hook.hpp"
#include "webshell/window_icon.hpp"

namespace webshell {

namespace {

template <class Call>
os::Result<void> call_guarded(const char* what, Call&& call) {
    // Exceptions never leave a hook: they become its error.
    try {
        return call();
    } catch (const std::exception& error) {
        return os::Failure{std::string(what) + " raised an exception: " + error.what()};
    } catch (...) {
        return os::Failure{std::string(what) + " raised an unknown exception"};
    }
}

os::Result<void> initialise_plugins(std::vector<Plugin>& plugins, const AppHandle& handle) {
    for (auto& plugin : plugins) {
        if (!plugin.initialise) {
            continue;
        }
        auto result =
            call_guarded("the plugin's initialisation", [&] { return plugin.initialise(handle); });
        if (!result) {
            // The code is kept so the description still ends with the OS error.
            return os::Error{result.error().code, "initialising the plugin \"" + plugin.name +
                                                      "\" failed: " + result.error().text};
        }
    }
    return {};
}

void destroy_all_windows(AppState& app) {
    // A copy: each destruction removes its window from the list.
    const auto windows = app.windows;
    for (const auto& window : windows) {
        if (window->alive && window->native) {
            window->native->destroy();
        }
    }
}

// A polite end request of the system is the user's close, for every window: the handlers hear it
// first (to say so in the log), then each window goes through CloseRequested as if its close
// button had been clicked.
void end_requested(const std::shared_ptr<AppState>& app,
                   const std::vector<EndRequestHandler>& handlers, std::string_view why) {
    for (const auto& handler : handlers) {
        const auto handled = call_guarded("an end-request handler", [&]() -> os::Result<void> {
            handler(AppHandle(app), why);
            return {};
        });
        if (!handled) {
            app->engine->report_failure(handled.error().text);
        }
    }
    // A copy: a close may remove its window from the list.
    const auto windows = app->windows;
    for (const auto& window : windows) {
        if (window->alive && window->native) {
            window->native->request_close();
        }
    }
}

void run_setup_hook(const std::shared_ptr<AppState>& app, const SetupHook& hook) {
    os::Result<void> result;
    if (hook) {
        App setup_app{AppHandle(app)};
        result = call_guarded("the setup hook", [&] { return hook(setup_app); });
    }
    if (!result) {
        app->setup_error = result.error();
        app->ended = true;
        app->discard_pending_events();
        destroy_all_windows(*app);
        app->engine->quit();
        return;
    }
    app->setup_done = true;
    app->drain_pending_events();
    app->quit_if_no_window_left();
}

// What the engine readied for one run, released on the UI thread however the run ends.
class RunResources {
  public:
    explicit RunResources(AppState& app) : app_(app) {}
    RunResources(const RunResources&) = delete;
    RunResources& operator=(const RunResources&) = delete;
    ~RunResources() {
        app_.discard_pending_events();
        app_.running = false;
        app_.engine->stop();
    }

  private:
    AppState& app_;
};

}  // namespace

struct Builder::Parts {
    std::shared_ptr<engine::Engine> engine;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    std::optional<std::type_index> registered_twice;
    std::vector<Plugin> plugins;
    SetupHook setup;
    std::vector<WindowEventHandler> window_event_handlers;
    std::vector<EndRequestHandler> end_request_handlers;
};

Builder::Builder(std::shared_ptr<engine::Engine> engine) : parts_(std::make_unique<Parts>()) {
    parts_->engine = std::move(engine);
}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder Builder::make_default() {
    return Builder(engine::make_default_engine());
}

Builder engine::builder_on(std::shared_ptr<Engine> engine) {
    return Builder(std::move(engine));
}

void Builder::add_state(std::type_index type, std::shared_ptr<void> value) {
    const bool inserted = parts_->states.emplace(type, std::move(value)).second;
    if (!inserted && !parts_->registered_twice) {
        parts_->registered_twice = type;
    }
}

Builder& Builder::plugin(Plugin plugin) {
    parts_->plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    parts_->setup = std::move(hook);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
    parts_->window_event_handlers.push_back(std::move(handler));
    return *this;
}

Builder& Builder::on_end_request(EndRequestHandler handler) {
    parts_->end_request_handlers.push_back(std::move(handler));
    return *this;
}

os::Result<void> Builder::run(Config config) && {
    const std::unique_ptr<Parts> parts = std::move(parts_);
    if (!parts) {
        return os::Failure{"the application builder has already been used"};
    }
    const std::shared_ptr<engine::Engine> engine = parts->engine;
    // First, so that a missing display is the one and only complaint.
    if (auto display = engine->open_display(); !display) {
        return display.error();
    }
    if (parts->registered_twice) {
        return os::Failure{"application state of type " +
                           readable_type_name(*parts->registered_twice) + " is registered twice"};
    }

    // The engine registers the scheme and the channel under these names: checked before any of it.
    if (auto names = check_page_names(config.page_names); !names) {
        return names.error();
    }

    // Every engine takes the icon as checked here: one that cannot be used leaves windows without
    // one, and says so once.
    if (!config.default_window_icon.rgba.empty()) {
        if (auto icon = check_icon(config.default_window_icon); !icon) {
            log_through_hook(
                PlatformLogLevel::warn,
                "the default window icon cannot be used; windows get none: " + icon.error().text);
            config.default_window_icon = {};
        }
    }
    auto shared_config = std::make_shared<const Config>(std::move(config));
    auto app = std::make_shared<AppState>(shared_config, engine, std::move(parts->states),
                                          std::move(parts->window_event_handlers));
    const RunResources resources(*app);

    if (auto plugins = initialise_plugins(parts->plugins, AppHandle(app)); !plugins) {
        return plugins.error();
    }
    if (auto started = engine->start(shared_config); !started) {
        return started.error();
    }

    // The engine keeps the callback until stop(); it holds the state weakly, so that nothing of
    // the run outlives it through the engine.
    engine->watch_end_requests(
        [weak = std::weak_ptr<AppState>(app),
         handlers = std::move(parts->end_request_handlers)](std::string_view why) {
            if (const auto live = weak.lock(); live && live->running) {
                end_requested(live, handlers, why);
            }
        });

    app->running = true;
    // The setup hook is the loop's first task, so it runs once the loop is ready and before any
    // window event can be delivered.
    engine->post([app, hook = std::move(parts->setup)] { run_setup_hook(app, hook); });
    engine->run();

    if (app->setup_error) {
        return *app->setup_error;
    }
    return {};
}

}  // namespace webshell
