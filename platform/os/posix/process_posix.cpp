#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/process.hpp"
#include "process_ids_posix.hpp"

extern char** environ;

namespace os {
namespace {

// posix_spawn's attribute and file-action objects, released on every path out.
class SpawnSettings {
  public:
    SpawnSettings() = default;
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        if (actions_ready_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
        if (attributes_ready_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }

    // Returns 0 or the error number of the step that failed.
    int prepare() {
        if (int err = posix_spawn_file_actions_init(&actions_); err != 0) {
            return err;
        }
        actions_ready_ = true;
        // Only the standard streams reach the backend. Descriptors opened by libraries we do not
        // control (GTK, WebKit, curl) may lack close-on-exec; closing everything from 3 up in the
        // child is the one way to be sure none leaks.
        if (int err = posix_spawn_file_actions_addclosefrom_np(&actions_, 3); err != 0) {
            return err;
        }

        if (int err = posix_spawnattr_init(&attributes_); err != 0) {
            return err;
        }
        attributes_ready_ = true;
        // The child starts with a clean signal state: the launching thread's mask (a library may
        // block signals on its threads) and ignored dispositions would otherwise survive exec
        // and make the backend deaf to signals it expects to receive.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        if (int err = posix_spawnattr_setsigmask(&attributes_, &none); err != 0) {
            return err;
        }
        if (int err = posix_spawnattr_setsigdefault(&attributes_, &all); err != 0) {
            return err;
        }
        // The child leads a process group of its own, set before exec, so that one kill reaches
        // every process it starts (a launcher script's server, a server's workers) and no
        // terminal's Ctrl+C reaches it past the shell.
        if (int err = posix_spawnattr_setpgroup(&attributes_, 0); err != 0) {
            return err;
        }
        return posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }

    const posix_spawn_file_actions_t* actions() const noexcept { return &actions_; }
    const posix_spawnattr_t* attributes() const noexcept { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_ready_ = false;
    bool attributes_ready_ = false;
};

// How often wait_for_tree_end looks again.
constexpr std::chrono::milliseconds TREE_POLL_INTERVAL{20};

// What /proc/<pid>/stat says of a process that matters here.
struct ProcessStat {
    std::string command;  // the short command name, between the parentheses
    long group = 0;       // the process group's id
    bool live = false;    // neither a zombie nor dead
};

std::optional<ProcessStat> read_process_stat(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    // "pid (comm) state ppid pgrp ...": the name may hold spaces and parentheses, so it ends at
    // the last ")".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    ProcessStat stat;
    if (!(rest >> state >> parent >> stat.group)) {
        return std::nullopt;
    }
    stat.command = line.substr(open + 1, close - open - 1);
    stat.live = state != 'Z' && state != 'X' && state != 'x';
    return stat;
}

// The processes of group `group` that still run. Zombies do not count: they hold nothing, and
// their reap is their parent's business.
std::vector<long> live_group_members(long group) {
    std::vector<long> members;
    for (const long pid : posix::listed_process_ids()) {
        const auto stat = read_process_stat(pid);
        if (stat && stat->group == group && stat->live) {
            members.push_back(pid);
        }
    }
    return members;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return status;
}

}  // namespace

// Releasing never kills and never reaps: the pid stays the child's (or its zombie's) so that
// whoever still knows it can signal or wait for it safely.
Child::~Child() = default;

Result<void> Child::terminate() {
    if (pid_ <= 0) {
        // A moved-from record: kill(-1) or kill(0) would hit other processes.
        return error_from_code(ESRCH);
    }
    // The group's id is the child's pid. It cannot belong to another group: a pid is not handed
    // out again while a group of that id has members, and before the reap the child itself (or
    // its zombie) keeps it. After the reap a group that is empty is not signalled (ESRCH).
    if (::kill(-static_cast<pid_t>(pid_), SIGKILL) != 0) {
        const Error error = last_error();
        if (error.code == ESRCH) {
            return {};
        }
        return error;
    }
    return {};
}

std::vector<ProcessName> Child::wait_for_tree_end(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return {};
    }
    const auto group = static_cast<long>(pid_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = live_group_members(group);
        if (left.empty()) {
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::vector<ProcessName> survivors;
            for (const long pid : left) {
                survivors.push_back({pid, process_name(pid)});
            }
            return survivors;
        }
        // A member that was starting a child as the kill arrived may have left it behind.
        (void)terminate();
        std::this_thread::sleep_for(TREE_POLL_INTERVAL);
    }
}

bool Child::tree_has(long pid) const {
    if (pid_ <= 0 || pid <= 0) {
        return false;
    }
    const auto stat = read_process_stat(pid);
    return stat && stat->group == pid_ && stat->live;
}

Result<int> Child::wait() {
    if (pid_ <= 0) {
        return error_from_code(ECHILD);
    }
    if (reaped_) {
        // The exit status was handed out by the call that reaped the child.
        return error_from_code(ECHILD);
    }
    int status = 0;
    for (;;) {
        if (::waitpid(static_cast<pid_t>(pid_), &status, 0) >= 0) {
            break;
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
    reaped_ = true;
    return exit_code_of(status);
}

Result<Child> spawn_process(const std::filesystem::path& program) {
    SpawnSettings settings;
    if (int err = settings.prepare(); err != 0) {
        return error_from_code(err);
    }
    // The program gets no arguments: argv holds only its own path.
    std::string path = program.native();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the path is used as it is, with no search of PATH. glibc
    // reports a failed exec (a missing file among others) as the return value.
    const int err =
        ::posix_spawn(&pid, path.c_str(), settings.actions(), settings.attributes(), argv, environ);
    if (err != 0) {
        return error_from_code(err);
    }
    return Child(static_cast<long>(pid), nullptr, nullptr, nullptr);
}

std::string process_name(long pid) {
    if (pid <= 0) {
        return {};
    }
    const auto stat = read_process_stat(pid);
    return stat ? stat->command : std::string();
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem);
}

}  // namespace os
