#include "backend/spawn_backend.hpp"

#include <utility>

#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"

namespace corvessa {

os::Child spawn_backend(const webshell::AppHandle& app) {
    return spawn_backend_in(app.resource_dir());
}

void launch_and_store(const webshell::AppHandle& app) {
    // The launch runs before the lock is taken; only storing the child needs it.
    os::Child child = spawn_backend(app);
    store_backend(app.state<BackendProcess>(), std::move(child));
}

}  // namespace corvessa
