#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "backend/backend_process.hpp"
#include "backend/port_holder.hpp"
#include "logging/log.hpp"
#include "os/process.hpp"
#include "os/result.hpp"

namespace corvessa {

// Pause between probes while a freshly launched backend comes up.
inline constexpr std::chrono::milliseconds READY_POLL_INTERVAL{300};
// How long a launched backend may take to answer, at start-up and after each restart.
inline constexpr std::chrono::seconds READY_TIMEOUT{30};
// Pause before each monitoring probe.
inline constexpr std::chrono::seconds PROBE_INTERVAL{3};
// Consecutive failed monitoring probes that trigger a restart.
inline constexpr std::uint32_t MAX_FAILED_PROBES = 5;
// Where the main window is sent once the backend answers.
inline constexpr std::string_view BACKEND_ORIGIN = "http://127.0.0.1:8000";

// The notices are one-line scripts that replace the page's body. The texts sit inside a
// single-quoted string, hence the backslash before each apostrophe. Accented letters are written
// as escapes so the bytes do not depend on how the source file is read.

// "Échec du démarrage du backend. Consultez les journaux et redémarrez l'application."
inline constexpr std::string_view START_FAILURE_NOTICE =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">"
    "\u00C9chec du d\u00E9marrage du backend. Consultez les journaux et "
    "red\u00E9marrez l\\'application.</p>'";

// "Le backend ne répond plus — reconnexion en cours..."
inline constexpr std::string_view RECONNECTING_NOTICE =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">"
    "Le backend ne r\u00E9pond plus \u2014 reconnexion en cours...</p>'";

// "Échec du redémarrage du backend. Consultez les journaux et redémarrez l'application."
inline constexpr std::string_view RESTART_FAILURE_NOTICE =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">"
    "\u00C9chec du red\u00E9marrage du backend. Consultez les journaux et "
    "red\u00E9marrez l\\'application.</p>'";

// The supervisor's log messages. Durations and counts come from the constants above, never from
// measured time.
std::string start_timeout_message();                       // "... become ready within 30s"
std::string probe_failed_message(std::uint32_t failures);  // "... check failed (3/5)"
std::string restarting_message();                          // "... after 5 checks; restarting ..."
std::string restart_timeout_message();                     // "... come back up within 30s ..."
inline constexpr std::string_view RESTARTED_MESSAGE = "backend restarted successfully";

// How a restart ended when it did not fail fatally.
enum class RestartOutcome {
    relaunched,     // a new backend is in the slot
    shell_closing,  // the main window was asked to close: nothing was launched
};

// Everything the supervisor does to the world, so that its decisions can run in virtual time.
// Used by the one thread that runs supervise_backend.
class SupervisorEnv {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~SupervisorEnv() = default;

    // A monotonic clock and a sleep of the calling thread.
    virtual Clock::time_point now() = 0;
    virtual void sleep(Clock::duration duration) = 0;
    // One health probe; true when the backend answered.
    virtual bool probe() = 0;
    // The logging facade; the record carries the place of the supervisor's call.
    virtual void log(LogLevel level, std::string_view target, std::string_view message,
                     SourcePlace place = std::source_location::current()) = 0;
    // Requests on the main window; the supervisor ignores their results.
    virtual os::Result<void> eval(std::string_view script) = 0;
    virtual os::Result<void> navigate(std::string_view url) = 0;
    // Replaces the backend (restart_backend below). A failed launch throws FatalError.
    virtual RestartOutcome restart() = 0;
    // Who holds the backend's port (judge_port_holders), asked once a launched backend answers.
    virtual PortHolder check_port_holder() = 0;
};

// The supervisor: waits until the launched backend answers, checks that the port is the
// backend's, shows it in the main window, probes it every PROBE_INTERVAL and restarts it after
// MAX_FAILED_PROBES failed probes in a row. Returns when a backend does not come up within
// READY_TIMEOUT or another program holds the port (after showing a notice), or when a restart
// finds the shell closing. A failed relaunch leaves through FatalError.
void supervise_backend(SupervisorEnv& env);

// The body of the supervisor thread: supervise_backend, where a FatalError ends only the thread,
// its message written to standard error as one line.
void run_supervisor(SupervisorEnv& env);

using BackendLauncher = std::function<os::Child()>;

// Replaces the backend in one critical section: takes the old child out of the slot, terminates
// it and waits for its end (failures of both are ignored), launches a new one and stores it.
// When the main window has been asked to close, nothing is launched, so no backend outlives the
// shell. A FatalError from `launch` leaves the slot empty and the lock marked abandoned.
RestartOutcome restart_backend(BackendProcess& backend, const BackendLauncher& launch);

}  // namespace corvessa
