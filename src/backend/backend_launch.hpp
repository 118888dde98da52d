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

// Starts the backend executable at `exe` with no arguments and the shell's environment, working
// directory and standard streams. Throws FatalError("failed to start backend at <quoted exe>:
// <error>") when it cannot be started.
os::Child spawn_backend_at(const std::filesystem::path& exe);

// Builds the executable path from a resolved resource directory and starts it. Throws
// FatalError("failed to resolve resource dir: <error>") when the directory could not be
// resolved, and what spawn_backend_at throws.
os::Child spawn_backend_in(const os::Result<std::filesystem::path>& resource_dir);

// Puts a freshly launched backend into the slot, under the lock. Once the main window has been
// asked to close no backend may outlive the shell, so the child is then terminated instead.
void store_backend(BackendProcess& backend, os::Child child);

}  // namespace corvessa
