#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "os/process.hpp"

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
        return posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* actions() const noexcept { return &actions_; }
    const posix_spawnattr_t* attributes() const noexcept { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool actions_ready_ = false;
    bool attributes_ready_ = false;
};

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
    if (reaped_) {
        return {};
    }
    // The pid cannot have been reused: this record has not reaped the child, so the pid stays
    // taken (by the child or its zombie) until wait() runs.
    if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0) {
        const Error error = last_error();
        if (error.code == ESRCH) {
            return {};
        }
        return error;
    }
    return {};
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
    return Child(static_cast<long>(pid), nullptr, nullptr);
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem);
}

}  // namespace os
