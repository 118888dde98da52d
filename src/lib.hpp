#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "webshell/config.hpp"

namespace corvessa {

// The application's start: assembles the webview shell's builder, builds the configuration
// record on the configuration thread and runs the event loop. Never returns: the process ends
// with status 0 once the last window is gone, or with status 101 after a fatal start-up error.
// Called once, by the entry point, on the thread that becomes the UI thread.
[[noreturn]] void run();

// The configuration thread: named for its task, with a stack of 8 MiB.
inline constexpr const char* CONFIG_THREAD_NAME = "config-builder";
inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8 * 1024 * 1024;

// The record, or the message of the fatal error that must end the process.
using ConfigThreadOutcome = std::variant<webshell::Config, std::string>;

// Runs `build` on a new configuration thread and waits for it to end. A thread that cannot be
// created, or a `build` that throws, yields the one-line fatal message instead of a record.
ConfigThreadOutcome build_on_config_thread(const std::function<webshell::Config()>& build);

}  // namespace corvessa
