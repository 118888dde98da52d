#include "backend/backend_tree.hpp"

#include <fmt/format.h>

#include "logging/log.hpp"

namespace corvessa {

std::string survivors_message(const std::vector<os::ProcessName>& survivors) {
    std::string names;
    for (const auto& survivor : survivors) {
        if (!names.empty()) {
            names += ", ";
        }
        names += fmt::format("{} ({})", survivor.id, survivor.name.empty() ? "?" : survivor.name);
    }
    return fmt::format("backend processes still running {}s after they were ended: {}",
                       TREE_END_LIMIT.count(), names);
}

void wait_for_backend_tree_end(os::Child& backend) {
    const auto survivors = backend.wait_for_tree_end(TREE_END_LIMIT);
    if (!survivors.empty()) {
        log(LogLevel::warn, APP_TARGET, survivors_message(survivors));
    }
}

}  // namespace corvessa
