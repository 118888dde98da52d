#pragma once

#include <cstddef>
#include <string>

// What the system says about the calling thread, read the platform's own way.
namespace os_test {

// The thread's name as the system keeps it; empty when it has none.
std::string current_thread_name();

// The size of the thread's stack as the system reserved it; 0 when it cannot tell.
std::size_t current_thread_stack_bytes();

}  // namespace os_test
