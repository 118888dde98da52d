#pragma once

// Starting the stand-in backend and looking at processes from outside the os layer.

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "support/test_child.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#endif

namespace backend_test {

using test_support::TempDir;

// The stand-in backend program built beside the test binary.
inline std::filesystem::path test_child_path() {
    return test_support::test_child_path("backend_test_child");
}

}  // namespace backend_test
