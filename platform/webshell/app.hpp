#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "os/result.hpp"
#include "webshell/config.hpp"
#include "webshell/window.hpp"

namespace webshell {

struct AppState;
class Builder;

namespace engine {
class Engine;
// A builder whose application runs on `engine` rather than on the build's default engine.
Builder builder_on(std::shared_ptr<Engine> engine);
}  // namespace engine

// A handle of the application. Cheap to copy and safe to use from any thread; it keeps the
// configuration record and the application state alive, not the event loop.
class AppHandle {
  public:
    // The application state registered for type T. Throws std::logic_error when no value of
    // type T was registered on the builder (a defect of the program, not a run-time condition).
    template <class T>
    T& state() const {
        return *static_cast<T*>(state_by_type(typeid(T)));
    }

    // The application state registered for type T, or nullptr when there is none.
    template <class T>
    T* try_state() const noexcept {
        return static_cast<T*>(find_state(typeid(T)));
    }

    // The directory that holds the running executable; resources ship beside it.
    os::Result<std::filesystem::path> resource_dir() const;

    // From the configuration record.
    const Identity& identity() const noexcept;
    const PackageInfo& package_info() const noexcept;
    // The shell's own version.
    static std::string shell_version();

    explicit AppHandle(std::shared_ptr<AppState> state) noexcept : state_(std::move(state)) {}
    const std::shared_ptr<AppState>& internal() const noexcept { return state_; }

  private:
    void* state_by_type(std::type_index type) const;
    void* find_state(std::type_index type) const noexcept;
    std::shared_ptr<AppState> state_;
};

// The application being set up; handed to the setup hook on the UI thread.
class App {
  public:
    AppHandle handle() const { return handle_; }
    explicit App(AppHandle handle) : handle_(std::move(handle)) {}

  private:
    AppHandle handle_;
};

// A plugin: `initialise` runs on the UI thread while the application is built, in the order the
// plugins were registered and before the setup hook; an error fails the build.
struct Plugin {
    std::string name;
    std::function<os::Result<void>(const AppHandle&)> initialise;
};

// Called once on the UI thread when the event loop is ready, before any window event is
// delivered. An error ends the event loop and Builder::run returns it.
using SetupHook = std::function<os::Result<void>(App&)>;
// Called on the UI thread for each event of each window. It cannot veto anything: a close request
// is always followed by the window's destruction.
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;

// Called on the UI thread when the system asks the program politely to end (see
// Builder::on_end_request), with the request's name ("SIGTERM", "the end of the session").
using EndRequestHandler = std::function<void(const AppHandle&, std::string_view why)>;

// Collects plugins, application state, the setup hook and event handlers, then builds the
// application and runs its event loop. Owned and used by the UI thread.
class Builder {
  public:
    // A builder with the shell's defaults.
    static Builder make_default();

    // Registers a value of type T as application state, built from `args`. Each type may be
    // registered once; a second registration makes run() fail.
    template <class T, class... Args>
    Builder& manage(Args&&... args) {
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        add_state(typeid(T), std::shared_ptr<void>(value, value.get()));
        return *this;
    }

    Builder& plugin(Plugin plugin);
    // Installs the setup hook; a later call replaces an earlier one.
    Builder& setup(SetupHook hook);
    // Adds a window-event handler; handlers are called in the order they were added.
    Builder& on_window_event(WindowEventHandler handler);
    // Adds a handler of the system's polite end requests (SIGTERM, SIGINT or SIGHUP on Linux, the
    // end of the session on Windows). After the handlers, every window is closed as a user's
    // close request closes it, so the window-event handlers see CloseRequested and the run ends
    // as after the user's close.
    Builder& on_end_request(EndRequestHandler handler);

    // Opens the display, builds the application from the builder and `config` (initialising the
    // plugins, then calling the setup hook once the loop is ready) and runs the event loop until
    // the last window is gone (at once when the setup hook leaves no window open). Returns the
    // error if opening the display, building or the setup hook failed; names in the record that
    // cannot serve as scheme or channel (check_page_names) fail the build.
    os::Result<void> run(Config config) &&;

    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

  private:
    explicit Builder(std::shared_ptr<engine::Engine> engine);
    friend Builder engine::builder_on(std::shared_ptr<engine::Engine> engine);
    void add_state(std::type_index type, std::shared_ptr<void> value);
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace webshell
