#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "webshell/config.hpp"

namespace corvessa {

// The configuration thread's stack: 8 MiB.
inline constexpr std::size_t CONFIG_THREAD_STACK_BYTES = std::size_t{8} * 1024 * 1024;
inline constexpr const char* CONFIG_THREAD_NAME = "config-builder";

// What the configuration thread hands back: the record, or why building it failed.
struct ConfigOutcome {
    std::optional<webshell::Config> config;
    std::string error;
};

// Runs `build` on a new thread named CONFIG_THREAD_NAME with a stack of
// CONFIG_THREAD_STACK_BYTES, waits for it and returns what it built. Returns nothing when the
// thread cannot be created. A FatalError thrown by `build` comes back as the outcome's error.
std::optional<ConfigOutcome> build_on_config_thread(std::function<webshell::Config()> build);

}  // namespace corvessa
