#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.hpp"

namespace os {

// A process that a warning names: its id and its program's name (empty when the system does not
// tell).
struct ProcessName {
    long id = 0;
    std::string name;
    friend bool operator==(const ProcessName&, const ProcessName&) = default;
};

// A started child process and the tree of processes it starts: on POSIX the process group it
// leads, on Windows the job object it was put in before it ran. Move-only. Destroying it releases
// what the record holds (on Windows the process, thread and job handles); it never terminates a
// process. A process that leaves the tree on purpose (a new session or process group, a job
// breakaway) is out of its reach.
class Child {
  public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Ends the whole tree at once: SIGKILL to the process group, or TerminateJobObject with exit
    // code 1. A tree that has already ended counts as success.
    Result<void> terminate();

    // Blocks without limit until the process has ended and returns its exit status (on POSIX the
    // raw wait status's exit code, or 128 + signal number for a killed process).
    Result<int> wait();

    // Waits up to `limit` until no process of the tree is left, ending again any process that is
    // still there at each look (a member caught in the middle of starting a child), and returns
    // the processes still alive after it: empty when the tree is gone. Ended processes that wait
    // to be reaped by another parent (zombies) count as gone.
    std::vector<ProcessName> wait_for_tree_end(std::chrono::milliseconds limit);

    // Whether the running process `pid` belongs to the tree.
    bool tree_has(long pid) const;

    // The system's process id of the root process, for diagnostics and tests.
    long id() const noexcept;

  private:
    Child(long pid, void* process, void* thread, void* job) noexcept
        : pid_(pid), process_(process), thread_(thread), job_(job) {}
    friend Result<Child> spawn_process(const std::filesystem::path& program);

    long pid_ = -1;
    void* process_ = nullptr;  // Windows process handle
    void* thread_ = nullptr;   // Windows primary-thread handle
    void* job_ = nullptr;      // Windows job object holding the tree
    bool reaped_ = false;
};

// Starts `program` (a full path, used as it is, with no search of PATH) with no arguments, the
// caller's environment and working directory, and the caller's standard streams; no other
// descriptor or handle of the caller reaches the child. The child is the root of a tree of its
// own: on POSIX the leader of a new process group (set before exec); on Windows created
// suspended, put in a new job object (without kill-on-close, so the tree outlives a shell killed
// from outside) and only then resumed, so that no process of it escapes the job.
Result<Child> spawn_process(const std::filesystem::path& program);

// The name of the program that process `pid` runs (its short command name on POSIX, the image's
// file name on Windows), or empty when the system does not tell.
std::string process_name(long pid);

// The file name of an executable program called `stem` on this platform: "stem" on POSIX,
// "stem.exe" on Windows.
std::string executable_file_name(std::string_view stem);

}  // namespace os
