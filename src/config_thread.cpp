#include "config_thread.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "os/result.hpp"
#include "os/thread.hpp"

namespace corvessa {

ConfigThreadOutcome build_on_config_thread(const std::function<webshell::Config()>& build) {
    // Written by the configuration thread and read here only after joining it.
    std::optional<webshell::Config> config;
    std::string failure;
    auto thread = os::Thread::start(CONFIG_THREAD_NAME, CONFIG_THREAD_STACK_BYTES, [&]() noexcept {
        // Nothing may leave the thread: a defect in the compiled-in constants surfaces as
        // FatalError and goes back to the UI thread, which ends the process.
        try {
            config = build();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "an unknown error was raised";
        }
    });
    if (!thread) {
        return "creating a thread with an 8 MiB stack failed: " + os::describe(thread.error());
    }
    thread.value().join();
    if (!config) {
        return "building the configuration failed: " + failure;
    }
    return std::move(*config);
}

}  // namespace corvessa
