#pragma once

#include <vector>

namespace os::posix {

// The ids of the processes that /proc lists now (those of this pid namespace); empty when /proc
// cannot be read. A process may end while the caller looks at it.
std::vector<long> listed_process_ids();

}  // namespace os::posix
