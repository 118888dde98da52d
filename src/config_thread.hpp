#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "webshell/config.hpp"

namespace corvessa {

// The configuration thread: named for its task, with a stack of 8 MiB.
inline constexpr const char* CONFIG_THREAD_NAME = "config-builder";
inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = std::size_t{8} * 1024 * 1024;

// The record, or the one-line message of the fatal error that must end the process.
using ConfigThreadOutcome = std::variant<webshell::Config, std::string>;

// Runs `build` on a new thread named CONFIG_THREAD_NAME with a stack of
// CONFIG_THREAD_STACK_BYTES and waits for it to end (joins it). A thread that cannot be created
// yields "creating a thread with an 8 MiB stack failed: <error>"; a `build` that throws (a
// FatalError for a defective constant) yields "building the configuration failed: <what>".
ConfigThreadOutcome build_on_config_thread(const std::function<webshell::Config()>& build);

}  // namespace corvessa
