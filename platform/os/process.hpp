#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "os/result.hpp"

namespace os {

// A started child process. Move-only. Destroying it releases what the record holds (on Windows
// the process and thread handles); it never terminates the process.
class Child {
  public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Ends the process at once (SIGKILL / TerminateProcess with exit code 1). A process that has
    // already ended counts as success.
    Result<void> terminate();

    // Blocks without limit until the process has ended and returns its exit status (on POSIX the
    // raw wait status's exit code, or 128 + signal number for a killed process).
    Result<int> wait();

    // The system's process id, for diagnostics and tests.
    long id() const noexcept;

  private:
    Child(long pid, void* process, void* thread) noexcept
        : pid_(pid), process_(process), thread_(thread) {}
    friend Result<Child> spawn_process(const std::filesystem::path& program);

    long pid_ = -1;
    void* process_ = nullptr;  // Windows process handle
    void* thread_ = nullptr;   // Windows primary-thread handle
    bool reaped_ = false;
};

// Starts `program` (a full path, used as it is, with no search of PATH) with no arguments, the
// caller's environment and working directory, and the caller's standard streams; no other
// descriptor or handle of the caller reaches the child.
Result<Child> spawn_process(const std::filesystem::path& program);

// The file name of an executable program called `stem` on this platform: "stem" on POSIX,
// "stem.exe" on Windows.
std::string executable_file_name(std::string_view stem);

}  // namespace os
