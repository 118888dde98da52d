#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "os/process.hpp"

namespace corvessa {

// How long the close and a restart wait for the last process of an ended backend's tree.
inline constexpr std::chrono::seconds TREE_END_LIMIT{5};

// "backend processes still running 5s after they were ended: 1234 (python3), 1240 (sh)".
std::string survivors_message(const std::vector<os::ProcessName>& survivors);

// Waits, up to TREE_END_LIMIT, until no process of the ended backend's tree is left, and logs one
// warning naming those that are. Call it after Child::terminate; any thread.
void wait_for_backend_tree_end(os::Child& backend);

}  // namespace corvessa
