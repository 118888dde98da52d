#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "os/result.hpp"
#include "webshell/config.hpp"
#include "webshell/window.hpp"

namespace webshell {

struct AppState;

// A handle of the running application. Cheap to copy and safe to use from any thread.
class AppHandle {
public:
    // The application state registered for type T. T must have been registered on the builder.
    template <class T>
    T& state() const {
        return *static_cast<T*>(state_by_type(typeid(T)));
    }

    // The directory that holds the running executable; resources ship beside it.
    os::Result<std::filesystem::path> resource_dir() const;

    const Identity& identity() const noexcept;
    const PackageInfo& package_info() const noexcept;
    // The shell's own version.
    static std::string shell_version();

    explicit AppHandle(std::shared_ptr<AppState> state) noexcept : state_(std::move(state)) {}
    const std::shared_ptr<AppState>& internal() const noexcept { return state_; }

private:
    void* state_by_type(std::type_index type) const;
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

// A plugin: its initialisation runs while the application is built; an error fails the build.
struct Plugin {
    std::string name;
    std::function<os::Result<void>(const AppHandle&)> initialise;
};

// The setup hook's error: any description of what failed.
using SetupHook = std::function<os::Result<void>(App&)>;
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;

// Collects plugins, application state, the setup hook and event handlers, then builds the
// application and runs its event loop. Used on the UI thread.
class Builder {
public:
    // A builder with the shell's defaults.
    static Builder make_default();

    // Registers a value of type T as application state. Each type may be registered once.
    template <class T, class... Args>
    Builder& manage(Args&&... args) {
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        add_state(typeid(T), std::shared_ptr<void>(value, value.get()));
        return *this;
    }

    Builder& plugin(Plugin plugin);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);

    // Builds the application from the builder and `config` (initialising the plugins, then
    // calling the setup hook once the loop is ready) and runs the event loop until the last
    // window is gone. Returns the error if building or running failed.
    os::Result<void> run(Config config) &&;

    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

private:
    Builder();
    void add_state(std::type_index type, std::shared_ptr<void> value);
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace webshell
