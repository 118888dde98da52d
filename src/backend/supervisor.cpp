#include "backend/supervisor.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "backend/backend_tree.hpp"
#include "fatal.hpp"

namespace corvessa {

namespace {

// READY_TIMEOUT as the log records show it: whole seconds followed by "s".
std::string ready_timeout_text() {
    return fmt::format("{}s",
                       std::chrono::duration_cast<std::chrono::seconds>(READY_TIMEOUT).count());
}

// Probes until the backend answers. The deadline is checked only after a failed probe, so a probe
// still under way when READY_TIMEOUT runs out counts if it succeeds; exactly READY_TIMEOUT is not
// yet over. Failed probes here are expected while the backend starts and are not counted.
bool wait_until_ready(SupervisorEnv& env) {
    const auto start = env.now();
    while (!env.probe()) {
        if (env.now() - start > READY_TIMEOUT) {
            return false;
        }
        env.sleep(READY_POLL_INTERVAL);
    }
    return true;
}

// The window may be gone (closed, or never there): the supervisor goes on exactly as after
// success, so the results are dropped on purpose.
void show(SupervisorEnv& env, std::string_view script) {
    static_cast<void>(env.eval(script));
}
void show_backend(SupervisorEnv& env) {
    static_cast<void>(env.navigate(BACKEND_ORIGIN));
}

// Whether the window may be pointed at what answers on the port: never when another program
// holds it, whatever it answers. Checked once per readiness, not at every monitoring probe.
bool port_is_backends(SupervisorEnv& env) {
    const PortHolder holder = env.check_port_holder();
    switch (holder.verdict) {
        case PortHolder::Verdict::backend:
            return true;
        case PortHolder::Verdict::unknown:
            env.log(LogLevel::warn, APP_TARGET, holder.message);
            return true;
        case PortHolder::Verdict::stranger:
            // Supervision ends as after a failed start; the backend is left to the close.
            env.log(LogLevel::error, APP_TARGET, holder.message);
            show(env, START_FAILURE_NOTICE);
            return false;
    }
    return false;
}

}  // namespace

std::string start_timeout_message() {
    return fmt::format("backend did not become ready within {}", ready_timeout_text());
}

std::string probe_failed_message(std::uint32_t failures) {
    return fmt::format("backend health check failed ({}/{})", failures, MAX_FAILED_PROBES);
}

std::string restarting_message() {
    return fmt::format("backend unresponsive after {} checks; restarting backend process",
                       MAX_FAILED_PROBES);
}

std::string restart_timeout_message() {
    return fmt::format("backend did not come back up within {} after restart",
                       ready_timeout_text());
}

void supervise_backend(SupervisorEnv& env) {
    if (!wait_until_ready(env)) {
        // The backend is left running: only the close request ends it.
        env.log(LogLevel::error, APP_TARGET, start_timeout_message());
        show(env, START_FAILURE_NOTICE);
        return;
    }
    if (!port_is_backends(env)) {
        return;
    }
    show_backend(env);

    std::uint32_t failures = 0;
    for (;;) {
        env.sleep(PROBE_INTERVAL);
        if (env.probe()) {
            failures = 0;
            continue;
        }
        ++failures;
        env.log(LogLevel::warn, APP_TARGET, probe_failed_message(failures));
        if (failures < MAX_FAILED_PROBES) {
            continue;
        }

        failures = 0;
        env.log(LogLevel::error, APP_TARGET, restarting_message());
        show(env, RECONNECTING_NOTICE);
        if (env.restart() == RestartOutcome::shell_closing) {
            // The shell is on its way out; there is nothing left to watch.
            return;
        }
        if (!wait_until_ready(env)) {
            env.log(LogLevel::error, APP_TARGET, restart_timeout_message());
            show(env, RESTART_FAILURE_NOTICE);
            return;
        }
        if (!port_is_backends(env)) {
            return;
        }
        env.log(LogLevel::info, APP_TARGET, RESTARTED_MESSAGE);
        show_backend(env);
    }
}

void run_supervisor(SupervisorEnv& env) {
    try {
        supervise_backend(env);
    } catch (const FatalError& error) {
        // A relaunch that failed ends supervision only; the window keeps the reconnecting notice
        // and the application runs on.
        std::string line = error.what();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

RestartOutcome restart_backend(BackendProcess& backend, const BackendLauncher& launch) {
    auto guard = backend.lock();

    std::optional<os::Child> old = std::exchange(guard.slot(), std::nullopt);
    if (old) {
        // Either may fail (the process may be gone already); the launch goes ahead regardless.
        static_cast<void>(old->terminate());
        static_cast<void>(old->wait());
        // The rest of the tree (a launcher's server, a server's workers) may still hold the port
        // that the new backend needs.
        wait_for_backend_tree_end(*old);
        old.reset();
    }

    // Once the main window has been asked to close, the close handler has terminated the backend
    // and the process is about to end; a backend launched now would outlive the shell.
    if (guard.closing()) {
        return RestartOutcome::shell_closing;
    }

    // A FatalError from the launch unwinds through the guard, which marks the lock abandoned; the
    // slot stays empty.
    guard.slot().emplace(launch());
    return RestartOutcome::relaunched;
}

}  // namespace corvessa
