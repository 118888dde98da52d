#pragma once

#include <filesystem>

#include "os/process.hpp"
#include "os/result.hpp"

namespace corvessa {

class BackendProcess;

// The backend executable inside the resource directory: <dir>/backend/corvessa-backend (with
// ".exe" on Windows), joined by the platform's path rules, so exactly one separator precedes
// "backend" whether or not `resource_dir` ends in one.
std::filesystem::path backend_executable_path(const std::filesystem::path& resource_dir);

// Starts the backend executable of a resolved resource directory (backend_executable_path) with
// no arguments and the shell's environment, working directory and standard streams. Builds the
// path anew at every launch and keeps no state; any thread. Throws FatalError("failed to resolve
// resource dir: <error>") when the directory could not be resolved, and FatalError("failed to
// start backend at <quoted path>: <error>") when the executable cannot be started.
os::Child spawn_backend(const os::Result<std::filesystem::path>& resource_dir);

// Puts a freshly launched backend into the slot, under the lock; the launch itself runs before,
// without it. Once the main window has been asked to close no backend may outlive the shell, so
// the child is then terminated instead.
void store_backend(BackendProcess& backend, os::Child child);

}  // namespace corvessa
