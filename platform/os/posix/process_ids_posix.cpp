/*
 * Turns one pass over /proc into a list of process ids, left in directory order.
 */
#include "process_ids_posix.hpp"

#include <filesystem>
#include <string>
#include <system_error>

namespace os::posix {

std::vector<long> listed_process_ids() {
    std::vector<long> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Digits only: std::stol would throw on an entry such as "self".
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
            ids.push_back(std::stol(name));
        }
    }
    return ids;
}

}  // namespace os::posix
