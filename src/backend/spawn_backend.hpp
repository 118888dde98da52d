#pragma once

#include "os/process.hpp"
#include "webshell/app.hpp"

namespace corvessa {

// Starts the backend executable from the application's resource directory, building its path
// anew at every launch. Fails fatally (throws FatalError) when the resource directory cannot be
// resolved or the process cannot be started. Keeps no state; any thread.
os::Child spawn_backend(const webshell::AppHandle& app);

// The setup hook's launch step: spawns the backend first, then stores it in BackendProcess under
// its lock. A failed launch throws before anything is stored.
void launch_and_store(const webshell::AppHandle& app);

}  // namespace corvessa
