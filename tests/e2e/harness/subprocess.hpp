#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvessa::e2e {

// How a process ended: its exit code, or the signal that killed it.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;

    static ExitStatus from_wait_status(int status);
    bool exited_with(int expected) const { return code && *code == expected; }
    std::string describe() const;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// Lets GoogleTest print an ExitStatus in failure messages.
void PrintTo(const ExitStatus& status, std::ostream* out);

enum class Stream { out, err };

struct SpawnOptions {
    std::vector<std::string> argv;  // argv[0] is the program; searched on PATH if it has no '/'
    std::vector<std::string> env;   // the child's whole environment, as "NAME=value"
    std::filesystem::path cwd;      // empty: the test process's own
    // Extra descriptors handed to the child: {descriptor here, number in the child}. Numbers in
    // the child must be 3 or above; the child gets nothing else beyond stdin, stdout and stderr.
    std::vector<std::pair<int, int>> extra_fds;
};

// Searches PATH (and the sbin folders, which a non-login PATH may lack) for `name`.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Owns one child process started with fork and exec: its pid, its stdin on /dev/null, its
// stdout and stderr read by a thread of its own into buffers. The child leads a process group
// of its own, so that everything it starts without leaving that group ends with it. Move-only;
// its methods may be called from any thread. The destructor kills the group and reaps the child.
class Subprocess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    explicit Subprocess(const SpawnOptions& options);
    Subprocess(Subprocess&&) noexcept;
    Subprocess& operator=(Subprocess&&) noexcept;
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    ~Subprocess();

    pid_t pid() const noexcept;

    // Everything read so far from the child's stream (its own writes and those of every process
    // that inherited the stream).
    std::string output(Stream stream) const;

    // Waits until the stream's text so far satisfies `done`, or `timeout` has passed; returns
    // whether it did. The deadline only keeps a broken run from hanging.
    bool wait_for_output(Stream stream, const std::function<bool(std::string_view)>& done,
                         std::chrono::milliseconds timeout) const;
    bool wait_for_text(Stream stream, std::string_view text,
                       std::chrono::milliseconds timeout) const;
    bool wait_for_line_matching(Stream stream, const std::regex& line,
                                std::chrono::milliseconds timeout) const;

    // Waits until every writer of both streams has closed them (or `timeout` has passed).
    bool wait_for_end_of_output(std::chrono::milliseconds timeout) const;

    // Reaps the child if it has ended within `timeout`; afterwards returns the same status.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
    bool has_exited();

    // SIGKILL to the child's process group; the child is reaped by wait_exit or the destructor.
    void kill_group() noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs a program to its end and returns its exit status and output (stdout, stderr).
struct RunResult {
    ExitStatus status;
    std::string out;
    std::string err;
};
RunResult run_to_end(const SpawnOptions& options, std::chrono::milliseconds timeout);

// The test process's own environment as "NAME=value" entries.
std::vector<std::string> current_environment();

// Sets (replaces) or, with no value, removes NAME in an environment list.
void set_env(std::vector<std::string>& env, std::string_view name,
             std::optional<std::string_view> value);

}  // namespace corvessa::e2e
