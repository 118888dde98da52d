#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harness/subprocess.hpp"

namespace corvessa::e2e {

// What /proc/<pid>/stat says of a process.
struct ProcStat {
    char state = '?';  // R, S, D, Z (zombie), X (dead), ...
    pid_t ppid = 0;
    pid_t pgrp = 0;
    unsigned long long start_time = 0;  // clock ticks after boot; tells reused pids apart
};

std::optional<ProcStat> read_proc_stat(pid_t pid);

// Present in /proc and neither a zombie nor dead.
bool process_running(pid_t pid);

// Pids whose parent is `parent`.
std::vector<pid_t> child_pids(pid_t parent);

// Pids of every process below `ancestor` (children, their children, ...).
std::vector<pid_t> descendant_pids(pid_t ancestor);

// The network namespace a process is in (the target of /proc/<pid>/ns/net), or none when it
// cannot be read.
std::optional<std::string> net_namespace(pid_t pid);

// The program a process runs (/proc/<pid>/exe); none for a zombie or a vanished process.
std::optional<std::filesystem::path> process_exe(pid_t pid);

// Descriptor numbers open in a process, ascending.
std::vector<int> open_fds(pid_t pid);

// What a descriptor points at ("/dev/null", "pipe:[123]", "socket:[456]", ...).
std::string fd_target(pid_t pid, int fd);

// Pids of the processes that hold a file open under `folder` (the folder itself included).
std::vector<pid_t> processes_with_files_under(const std::filesystem::path& folder);

// Whether two descriptors share one open file description (kcmp); none when the kernel cannot
// tell.
std::optional<bool> same_open_file(pid_t pid_a, int fd_a, pid_t pid_b, int fd_b);

// Makes this process the reaper of its orphaned descendants, so that a child that the program
// under test leaves behind comes back here and its end can be observed with reap_adopted.
void become_subreaper();

// Waits up to `timeout` for an adopted (or own) child to end and reaps it; none if it has not
// ended, or if it is not this process's child (someone else reaped it).
std::optional<ExitStatus> reap_adopted(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace corvessa::e2e
