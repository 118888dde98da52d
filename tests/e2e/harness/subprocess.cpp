/*
 * Runs a program in a process group of its own, collects its output and reaps it. The constructor
 * forks and execs with /dev/null as input and pipes as output, and learns through a third pipe
 * whether exec worked. From then on a reader thread moves both streams into the buffers of State,
 * and the waits for output sleep on its condition variable until their predicate holds. A child is
 * reaped through try_reap, which keeps the exit status so that it can be asked for again. The
 * destructor kills, reaps and then stops the reader, in that order.
 */
#include "harness/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "harness/unique_fd.hpp"

extern char** environ;

namespace corvessa::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto EXIT_POLL_INTERVAL = 20ms;
// Size of the fixed array in exec_child, which may not allocate. The constructor checks it before
// the fork: three standard streams leave room for 13 extra descriptors.
constexpr std::size_t MAX_MAPPED_FDS = 16;

// Reads errno, so it has to be called before anything else can change it.
std::runtime_error os_failure(std::string_view what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::pair<UniqueFd, UniqueFd> make_pipe() {
    int ends[2];
    // Close-on-exec is set as the pipe is made, leaving no gap in which a fork on another thread
    // could pass the ends on to its program.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw os_failure("pipe2");
    }
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

bool executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Sends errno up the status pipe to the constructor waiting in the parent. It leaves with _exit
// because exit would run the handlers and flush the stdio buffers copied from the test process.
[[noreturn]] void fail_exec(int error_fd) {
    const int error = errno;
    [[maybe_unused]] auto written = ::write(error_fd, &error, sizeof error);
    ::_exit(127);
}

// Runs in the forked child, where only async-signal-safe calls are allowed: it puts the child in
// a group of its own, resets what exec would otherwise carry over from the test process (signal
// dispositions and mask), installs the requested descriptors and marks every other one
// close-on-exec, so that nothing of the test process leaks into the program under test.
[[noreturn]] void exec_child(const std::vector<std::pair<int, int>>& mapping, int max_target,
                             const char* cwd, char* const* argv, char* const* envp, int error_fd) {
    ::setpgid(0, 0);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    // Results are ignored, since SIGKILL and SIGSTOP refuse any change.
    for (int sig = 1; sig < NSIG; ++sig) {
        ::sigaction(sig, &default_action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Move every source, and the descriptor that reports a failed exec, above the targets
    // first, so that no dup2 overwrites one of them.
    constexpr int PARKING = 256;
    // Take the mapping 5 to 3, 3 to 4: a direct dup2 of 5 onto 3 would destroy the source of the
    // second pair. Copies numbered 256 and above stay out of reach as long as the targets are
    // below 256.
    if (const int parked_error_fd = ::fcntl(error_fd, F_DUPFD_CLOEXEC, PARKING);
        parked_error_fd >= 0) {
        error_fd = parked_error_fd;
    }
    std::array<int, MAX_MAPPED_FDS> parked{};
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        parked[i] = ::fcntl(mapping[i].first, F_DUPFD_CLOEXEC, PARKING);
        if (parked[i] < 0) {
            fail_exec(error_fd);
        }
    }
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        // dup2 leaves close-on-exec off on the new descriptor, so the target survives exec while
        // its parked source closes.
        if (::dup2(parked[i], mapping[i].second) < 0) {
            fail_exec(error_fd);
        }
    }
    // The descriptors are marked, not closed, because error_fd must still work if chdir or execve
    // fails. Where close_range is refused, the loop marks the numbers up to 4095 one by one.
    if (::close_range(static_cast<unsigned>(max_target) + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = max_target + 1; fd < 4096; ++fd) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (cwd && ::chdir(cwd) != 0) {
        fail_exec(error_fd);
    }
    ::execve(argv[0], argv, envp);
    // Reached only when execve fails, as a successful one does not return.
    fail_exec(error_fd);
}

}  // namespace

// On Linux exit(3) arrives as 0x0300 and gives code 3, while death by SIGKILL arrives as 9 and
// gives signal 9. At most one of the two is set.
ExitStatus ExitStatus::from_wait_status(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string ExitStatus::describe() const {
    if (code) {
        return "exit code " + std::to_string(*code);
    }
    if (signal) {
        return "killed by signal " + std::to_string(*signal) + " (" + ::strsignal(*signal) + ")";
    }
    return "unknown end";
}

void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << status.describe();
}

// A name with a slash is checked as it stands. Others are looked up in PATH and then in the usual
// system folders, so that tools in sbin are found even when PATH leaves it out. Empty PATH entries
// are skipped and do not mean the current folder.
std::optional<std::filesystem::path> find_program(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path path(name);
        return executable_file(path) ? std::optional(path) : std::nullopt;
    }
    std::string dirs = ::getenv("PATH") ? ::getenv("PATH") : "";
    dirs += ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    std::stringstream stream(dirs);
    for (std::string dir; std::getline(stream, dir, ':');) {
        if (dir.empty()) {
            continue;
        }
        auto candidate = std::filesystem::path(dir) / name;
        if (executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}

void set_env(std::vector<std::string>& env, std::string_view name,
             std::optional<std::string_view> value) {
    // The "=" belongs to the prefix, so that setting HOME leaves an entry such as HOMEPAGE=x
    // alone. All old entries of the name go first, which leaves one at most, or none when no value
    // is given.
    const std::string prefix = std::string(name) + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (value) {
        env.push_back(prefix + std::string(*value));
    }
}

// Lives on the heap, so the address that the reader thread holds stays valid when the Subprocess
// is moved. It has two locks so that a blocking reap does not hold up those who read the output.
struct Subprocess::State {
    pid_t pid = -1;
    std::mutex wait_mutex;  // serialises waitpid on pid
    // Set once, under wait_mutex. From then on the kernel may give the pid to another process, so
    // it must no longer be waited for.
    std::optional<ExitStatus> exit;

    mutable std::mutex mutex;  // guards the buffers and the open flags below
    mutable std::condition_variable changed;
    std::string out;
    std::string err;
    bool out_open = true;
    bool err_open = true;

    UniqueFd out_fd;
    UniqueFd err_fd;
    // An eventfd that gets the reader out of a poll that has no timeout.
    UniqueFd wake_fd;
    std::thread reader;

    void read_loop();
    std::string& buffer(Stream stream) { return stream == Stream::out ? out : err; }
    const std::string& buffer(Stream stream) const { return stream == Stream::out ? out : err; }

    std::optional<ExitStatus> try_reap(bool block);
    void stop_reader();
};

void Subprocess::State::read_loop() {
    std::array<char, 65536> chunk{};
    for (;;) {
        // poll ignores a negative descriptor, so a closed stream drops out while the other is
        // still read.
        std::array<pollfd, 3> fds{
            {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}, {wake_fd.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Looked at before the streams, so a stop wins even while output keeps coming; what is
        // still in the pipes is then dropped.
        if (fds[2].revents != 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not only POLLIN: once the last writer has closed, poll reports
            // POLLHUP and the read returns 0, which marks the end below.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            std::lock_guard lock(mutex);
            if (n > 0) {
                buffer(i == 0 ? Stream::out : Stream::err).append(chunk.data(), n);
            } else {
                (i == 0 ? out_fd : err_fd).reset();
                (i == 0 ? out_open : err_open) = false;
            }
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        if (!out_open && !err_open) {
            break;
        }
    }
    // However the loop ended, both streams now count as closed, so that wait_for_end_of_output
    // wakes up.
    std::lock_guard lock(mutex);
    out_open = err_open = false;
    changed.notify_all();
}

// Without `block`, an empty result means that no end has been seen yet. With it, wait_mutex is
// held until the child ends, so callers kill the child first or know that it is about to exit.
std::optional<ExitStatus> Subprocess::State::try_reap(bool block) {
    std::lock_guard lock(wait_mutex);
    if (!exit) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == pid) {
            exit = ExitStatus::from_wait_status(status);
        }
    }
    return exit;
}

// The reader cannot be left to see the end of the streams by itself: a descendant outside the
// killed group may hold the pipes open. A thread that was never started, or is already joined, is
// not joinable and is skipped.
void Subprocess::State::stop_reader() {
    if (reader.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_fd.get(), &one, sizeof one);
        reader.join();
    }
}

Subprocess::Subprocess(const SpawnOptions& options) : state_(std::make_unique<State>()) {
    if (options.argv.empty()) {
        throw std::runtime_error("Subprocess: empty argv");
    }
    const auto program = find_program(options.argv.front());
    if (!program) {
        throw std::runtime_error("program not found: " + options.argv.front());
    }
    // Everything the child needs is built before the fork, as it may not allocate afterwards. The
    // pointers lead into these strings, so args and env must not change once they are taken.
    std::vector<std::string> args = options.argv;
    args.front() = program->string();
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = options.env;
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_in) {
        throw os_failure("open /dev/null");
    }
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    auto [status_read, status_write] = make_pipe();
    std::vector<std::pair<int, int>> mapping{
        {null_in.get(), 0}, {out_write.get(), 1}, {err_write.get(), 2}};
    int max_target = 2;
    for (const auto& [fd, target] : options.extra_fds) {
        if (target < 3) {
            throw std::runtime_error("Subprocess: extra descriptors must be numbered 3 or above");
        }
        mapping.emplace_back(fd, target);
        max_target = std::max(max_target, target);
    }
    if (mapping.size() > MAX_MAPPED_FDS) {
        throw std::runtime_error("Subprocess: too many descriptors");
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw os_failure("fork");
    }
    if (pid == 0) {
        exec_child(mapping, max_target, options.cwd.empty() ? nullptr : options.cwd.c_str(),
                   argv.data(), envp.data(), status_write.get());
    }
    // Both sides set the group, so that it holds before either goes on.
    ::setpgid(pid, pid);
    state_->pid = pid;
    // The parent's copies of the write ends must go, or the reads on these pipes would never come
    // to an end.
    status_write.reset();
    out_write.reset();
    err_write.reset();

    int exec_error = 0;
    ssize_t n;
    do {
        // Blocks until the child has got through exec: success closes its close-on-exec end and
        // gives 0 bytes, failure delivers its errno.
        n = ::read(status_read.get(), &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // The destructor does not run when the constructor throws, so the child is reaped here.
        // errno is set afterwards because the wait may change it.
        state_->try_reap(true);
        errno = exec_error;
        throw os_failure("exec " + program->string());
    }

    state_->out_fd = std::move(out_read);
    state_->err_fd = std::move(err_read);
    state_->wake_fd = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!state_->wake_fd) {
        kill_group();
        state_->try_reap(true);
        throw os_failure("eventfd");
    }
    // Captures the State and not `this`, which would dangle after a move.
    state_->reader = std::thread([state = state_.get()] { state->read_loop(); });
}

Subprocess::Subprocess(Subprocess&&) noexcept = default;
Subprocess& Subprocess::operator=(Subprocess&&) noexcept = default;

Subprocess::~Subprocess() {
    // A moved-from object has no state and nothing to end.
    if (!state_) {
        return;
    }
    // The kill comes first because the blocking reap would otherwise wait for as long as the
    // program cares to run.
    kill_group();
    state_->try_reap(true);
    state_->stop_reader();
}

pid_t Subprocess::pid() const noexcept {
    return state_->pid;
}

std::string Subprocess::output(Stream stream) const {
    std::lock_guard lock(state_->mutex);
    return state_->buffer(stream);
}

bool Subprocess::wait_for_output(Stream stream, const std::function<bool(std::string_view)>& done,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // `done` gets the whole output so far, and is asked before the first sleep, so text that came
    // earlier counts. It runs with the mutex held and must not call output() on the same process,
    // which would deadlock.
    return state_->changed.wait_for(lock, timeout, [&] { return done(state_->buffer(stream)); });
}

bool Subprocess::wait_for_text(Stream stream, std::string_view text,
                               std::chrono::milliseconds timeout) const {
    return wait_for_output(
        stream, [&](std::string_view all) { return all.find(text) != std::string_view::npos; },
        timeout);
}

bool Subprocess::wait_for_line_matching(Stream stream, const std::regex& line,
                                        std::chrono::milliseconds timeout) const {
    return wait_for_output(
        stream,
        [&](std::string_view all) {
            std::size_t start = 0;
            // Only lines closed by a newline are tried: of "ready\nport 8" just "ready" is matched
            // until the rest arrives. The expression must cover the whole line.
            for (std::size_t end; (end = all.find('\n', start)) != std::string_view::npos;
                 start = end + 1) {
                if (std::regex_match(all.begin() + start, all.begin() + end, line)) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

// The end comes when the last holder of the write ends closes them, which may be a descendant that
// outlives the program itself.
bool Subprocess::wait_for_end_of_output(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout,
                                    [&] { return !state_->out_open && !state_->err_open; });
}

std::optional<ExitStatus> Subprocess::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Asked before the deadline is checked, so a timeout of zero still gets one look.
        if (auto status = state_->try_reap(false)) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(EXIT_POLL_INTERVAL);
    }
}

bool Subprocess::has_exited() {
    return state_->try_reap(false).has_value();
}

// The negative pid addresses the whole group. The second kill reaches the child even if it has
// moved to another group; wait_mutex and the check of `exit` keep the pid from being reaped and
// reused in between.
void Subprocess::kill_group() noexcept {
    ::kill(-state_->pid, SIGKILL);
    std::lock_guard lock(state_->wait_mutex);
    if (!state_->exit) {
        ::kill(state_->pid, SIGKILL);
    }
}

RunResult run_to_end(const SpawnOptions& options, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Subprocess process(options);
    auto status = process.wait_exit(timeout);
    if (!status) {
        // Unwinding destroys `process`, which kills and reaps the program that is late.
        throw std::runtime_error(options.argv.front() + " did not end in time");
    }
    // Read to the end of both streams, which may take a moment after the exit.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // With a timeout of 30 s and an exit after 12 s, 18 s are left for the output; 100 ms are
    // granted even when nothing is left. If the streams stay open, the output so far is returned.
    process.wait_for_end_of_output(std::max(rest, std::chrono::milliseconds(100)));
    return {*status, process.output(Stream::out), process.output(Stream::err)};
}

}  // namespace corvessa::e2e
