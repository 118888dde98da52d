#pragma once

// Starting the stand-in backend and looking at processes from outside the os layer.

#include <filesystem>
#include <random>
#include <string>

#include "os/files.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#endif

namespace backend_test {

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

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("corvessa-backend-test-" + std::to_string(std::random_device{}()) +
                 std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace backend_test
