#pragma once

// Starting the stand-in backend and looking at processes from outside the os layer.

#include <filesystem>
#include <string>

#include "os/files.hpp"
#include "support/temp_dir.hpp"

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
#ifdef _WIN32
    const char* name = "backend_test_child.exe";
#else
    const char* name = "backend_test_child";
#endif
    auto dir = os::executable_dir();
    return dir ? dir.value() / name : std::filesystem::path(name);
}

}  // namespace backend_test
