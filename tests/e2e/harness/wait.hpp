#pragma once

#include <chrono>
#include <thread>

namespace corvessa::e2e {

// Checks `done` until it holds or `timeout` has passed; returns its last answer. The deadline
// only keeps a broken run from hanging.
template <typename Condition>
bool wait_until(Condition&& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace corvessa::e2e
