/*
 * Answers questions about running processes from /proc, read afresh on each call, and reaps
 * children that were handed over to this process. The lookups build on one another: child_pids
 * asks read_proc_stat for the parent of each numeric entry, descendant_pids repeats child_pids
 * down the tree, and processes_with_files_under joins open_fds with fd_target. A process may
 * vanish between two reads, so a result describes a moment that may already be past.
 * become_subreaper has to run before a parent dies for its orphans to come here, where
 * reap_adopted can wait for them.
 */
#include "harness/proc.hpp"

#include <linux/kcmp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvessa::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto REAP_POLL_INTERVAL = 20ms;

std::filesystem::path proc_path(pid_t pid) {
    return std::filesystem::path("/proc") / std::to_string(pid);
}

// Takes the text only when the whole of it is a number that fits: "123" gives 123, while "self",
// "12a" and "" give none. That is how the entries of /proc that are not processes are passed over.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ProcStat> read_proc_stat(pid_t pid) {
    std::ifstream file(proc_path(pid) / "stat");
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // The command name in parentheses may hold spaces and parentheses: fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // For "42 (a) b) S 1 42 ..." the rest is " S 1 42 ...", so reading starts at field 3, the
    // state.
    std::istringstream fields(line.substr(close + 1));
    ProcStat stat;
    std::string skip;
    fields >> stat.state >> stat.ppid >> stat.pgrp;
    // Fields 6 to 21 come before the start time (field 22).
    for (int field = 6; field <= 21; ++field) {
        fields >> skip;
    }
    fields >> stat.start_time;
    // One check at the end is enough: after a failed extraction the later ones fail too, so a line
    // cut short gives none instead of a half-filled result.
    if (!fields) {
        return std::nullopt;
    }
    return stat;
}

// A zombie keeps its stat file until it is reaped, so finding the file does not by itself mean
// that the process runs.
bool process_running(pid_t pid) {
    const auto stat = read_proc_stat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X';
}

std::vector<pid_t> descendant_pids(pid_t ancestor) {
    std::vector<pid_t> found;
    // Parents still to be looked at. The ancestor starts here but is not put in the result, and a
    // process forked behind the walk can be missed.
    std::vector<pid_t> parents{ancestor};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const pid_t child : child_pids(parent)) {
            found.push_back(child);
            parents.push_back(child);
        }
    }
    return found;
}

std::optional<std::string> net_namespace(pid_t pid) {
    std::error_code ec;
    // The link text names the namespace, so two processes share one exactly when their texts are
    // equal.
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec);
    if (ec) {
        return std::nullopt;
    }
    return target.string();
}

std::vector<pid_t> child_pids(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto pid = parse_number<pid_t>(entry.path().filename().string());
        if (!pid) {
            continue;
        }
        if (const auto stat = read_proc_stat(*pid); stat && stat->ppid == parent) {
            children.push_back(*pid);
        }
    }
    std::sort(children.begin(), children.end());
    return children;
}

std::optional<std::filesystem::path> process_exe(pid_t pid) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(proc_path(pid) / "exe", ec);
    if (ec) {
        return std::nullopt;
    }
    return target;
}

std::vector<int> open_fds(pid_t pid) {
    std::vector<int> fds;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty loop, so a vanished
    // process has no descriptors.
    for (const auto& entry : std::filesystem::directory_iterator(proc_path(pid) / "fd", ec)) {
        if (const auto fd = parse_number<int>(entry.path().filename().string())) {
            fds.push_back(*fd);
        }
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

std::string fd_target(pid_t pid, int fd) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(proc_path(pid) / "fd" / std::to_string(fd), ec);
    return ec ? std::string("?") : target.string();
}

std::vector<pid_t> processes_with_files_under(const std::filesystem::path& folder) {
    const std::string prefix = folder.string();
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto pid = parse_number<pid_t>(entry.path().filename().string());
        if (!pid) {
            continue;
        }
        for (const int fd : open_fds(*pid)) {
            const std::string target = fd_target(*pid, fd);
            // The prefix must end at a path boundary: for /tmp/a, both /tmp/a and /tmp/a/log
            // match, but /tmp/ab does not. The folder must be spelt as the kernel reports it:
            // absolute, with links resolved and no trailing slash.
            if (target.compare(0, prefix.size(), prefix) == 0 &&
                (target.size() == prefix.size() || target[prefix.size()] == '/')) {
                found.push_back(*pid);
                break;
            }
        }
    }
    return found;
}

std::optional<bool> same_open_file(pid_t pid_a, int fd_a, pid_t pid_b, int fd_b) {
    // kcmp gives 0 for the same open file description, a positive value for different ones and a
    // negative one on failure.
    const long result = ::syscall(SYS_kcmp, pid_a, pid_b, KCMP_FILE, fd_a, fd_b);
    if (result < 0) {
        return std::nullopt;
    }
    return result == 0;
}

void become_subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::optional<ExitStatus> reap_adopted(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return ExitStatus::from_wait_status(status);
        }
        // A wait cut short by a signal is tried again; another error, such as ECHILD for a process
        // that is not a child, ends the wait at once.
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(REAP_POLL_INTERVAL);
    }
}

}  // namespace corvessa::e2e
