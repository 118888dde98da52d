#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/listeners.hpp"
#include "os/result.hpp"

namespace corvessa {

// The port of BACKEND_ORIGIN and HEALTH_URL.
inline constexpr std::uint16_t BACKEND_PORT = 8000;

// Who answers on the backend's port, as far as the system tells.
struct PortHolder {
    enum class Verdict {
        backend,   // every socket that serves 127.0.0.1:8000 is held by the backend's tree
        stranger,  // another program holds one: its pages must never be shown as the app's
        unknown,   // the holder cannot be told: the window goes on as if it were the backend
    };
    Verdict verdict = Verdict::backend;
    // The record to log: an error for a stranger, a warning when unknown, empty otherwise.
    std::string message;
    friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// Judges the listeners of the backend's port. `in_backend_tree` tells whether a process belongs
// to the backend's tree; `name_of` gives a process's program name for the record. A listener of
// another process makes the verdict `stranger`, named in an error record ("127.0.0.1:8000 is held
// by process 1234 (python3), not by the backend"); tables that cannot be read, no listener at
// all, or a listener with no owner make it `unknown`, with one warning.
PortHolder judge_port_holders(const os::Result<std::vector<os::Listener>>& listeners,
                              const std::function<bool(long)>& in_backend_tree,
                              const std::function<std::string(long)>& name_of);

}  // namespace corvessa
