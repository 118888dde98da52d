#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "backend/backend_process.hpp"
#include "backend/window_event_handler.hpp"
#include "config/configuration.hpp"
#include "config_thread.hpp"
#include "fatal.hpp"
#include "logging/log_plugin.hpp"
#include "os/result.hpp"
#include "shell/end_request.hpp"
#include "shell/setup_hook.hpp"
#include "shell/single_instance.hpp"
#include "webshell/app.hpp"

namespace corvessa {

void run() {
    run_on(webshell::Builder::make_default());
}

void run_on(webshell::Builder builder) {
    // Before anything else: a second start ends here, touching no window, backend or log file.
    if (auto claim = claim_single_instance()) {
        builder.manage<os::InstanceClaim>(std::move(*claim));
    }
    builder.manage<BackendProcess>();
    builder.plugin(log_plugin());
    builder.setup(setup);
    builder.on_window_event(on_window_event);
    builder.on_end_request(on_end_request);

    auto outcome = build_on_config_thread([] { return build_configuration(embedded_assets()); });
    if (const auto* failure = std::get_if<std::string>(&outcome)) {
        exit_fatal(*failure);
    }

    const auto result = std::move(builder).run(std::move(std::get<webshell::Config>(outcome)));
    if (!result) {
        exit_fatal("running the application failed: " + os::describe(result.error()));
    }
    // The supervisor thread is detached and may still be running: end the process without
    // running static destructors under its feet.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace corvessa
