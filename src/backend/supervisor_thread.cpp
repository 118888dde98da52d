#include "backend/supervisor_thread.hpp"

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "backend/backend_health.hpp"
#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"
#include "backend/port_holder.hpp"
#include "backend/supervisor.hpp"
#include "fatal.hpp"
#include "logging/log.hpp"
#include "os/listeners.hpp"
#include "os/process.hpp"

namespace corvessa {

namespace {

// The supervisor's world in the running shell: the steady clock, real sleeps, the HTTP probe, the
// process-wide logger, the main window and the application's BackendProcess. Owned and used by
// the supervisor thread alone.
class LiveSupervisorEnv final : public SupervisorEnv {
  public:
    LiveSupervisorEnv(webshell::Window window, webshell::AppHandle app)
        : window_(std::move(window)), app_(std::move(app)) {}

    Clock::time_point now() override { return Clock::now(); }
    void sleep(Clock::duration duration) override { std::this_thread::sleep_for(duration); }
    bool probe() override { return backend_healthy(); }
    void log(LogLevel level, std::string_view target, std::string_view message,
             SourcePlace place) override {
        corvessa::log(level, target, message, place);
    }
    os::Result<void> eval(std::string_view script) override {
        return window_.eval(std::string(script));
    }
    os::Result<void> navigate(std::string_view url) override {
        return window_.navigate(std::string(url));
    }
    RestartOutcome restart() override {
        return restart_backend(app_.state<BackendProcess>(),
                               [this] { return spawn_backend(app_.resource_dir()); });
    }

    PortHolder check_port_holder() override {
        // The tables are read without the lock; only the membership test needs the child.
        const auto listeners = os::loopback_listeners(BACKEND_PORT);
        auto guard = app_.state<BackendProcess>().lock();
        const auto& backend = guard.slot();
        if (!backend) {
            // The shell is closing: there is nothing to show any more.
            return {};
        }
        return judge_port_holders(
            listeners, [&](long pid) { return backend->tree_has(pid); }, os::process_name);
    }

  private:
    webshell::Window window_;
    webshell::AppHandle app_;
};

}  // namespace

void start_supervisor(webshell::Window main_window, webshell::AppHandle app) {
    try {
        std::thread supervisor([window = std::move(main_window), app = std::move(app)]() mutable {
            LiveSupervisorEnv env(std::move(window), std::move(app));
            run_supervisor(env);
        });
        // Nobody joins or signals the supervisor: it ends on its own or with the process.
        supervisor.detach();
    } catch (const std::system_error& error) {
        exit_fatal(fmt::format("failed to spawn thread: {}", error.what()));
    }
}

}  // namespace corvessa
