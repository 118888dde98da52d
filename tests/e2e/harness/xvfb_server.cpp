/*
 * Starts an Xvfb process and finds out which display it took. The constructor makes a pipe, gives
 * the write end to the child as descriptor 3, drops its own copy and then blocks on the read end
 * until a whole line has come. The text before the line feed, with a colon in front, becomes the
 * display name. A timeout or an early end of the server turns into an exception that carries the
 * server's error output.
 */
#include "harness/xvfb_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "harness/unique_fd.hpp"

namespace corvessa::e2e {
namespace {

using namespace std::chrono_literals;

// Generous: only keeps a broken server from hanging the test.
constexpr auto STARTUP_TIMEOUT = 30s;
constexpr int DISPLAY_FD_IN_CHILD = 3;

struct DisplayPipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

DisplayPipe make_display_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

SpawnOptions xvfb_options(int display_fd) {
    SpawnOptions options;
    options.argv = {"Xvfb",      "-displayfd", std::to_string(DISPLAY_FD_IN_CHILD),
                    "-screen",   "0",          "1920x1080x24",
                    "-nolisten", "tcp"};
    options.env = current_environment();
    options.extra_fds = {{display_fd, DISPLAY_FD_IN_CHILD}};
    return options;
}

// Xvfb writes the display number and a line feed to the descriptor once it accepts clients.
std::string read_display_number(int fd, Subprocess& server) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + STARTUP_TIMEOUT;
    while (text.find('\n') == std::string::npos) {
        // Worked out anew each round, so that signals and partial reads do not stretch the total
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        // Past the deadline the count is negative, which poll would take as "wait for ever"; 0
        // makes it one last check.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max(left.count(), 0L)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            throw std::runtime_error("Xvfb did not report its display: " +
                                     server.output(Stream::err));
        }
        char chunk[32];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            throw std::runtime_error("Xvfb ended before it reported its display: " +
                                     server.output(Stream::err));
        }
        // The line may come in pieces: "1" and then "2\n" take two rounds and give "12".
        text.append(chunk, n);
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

bool XvfbServer::available() {
    return find_program("Xvfb").has_value();
}

XvfbServer::XvfbServer() {
    DisplayPipe pipe = make_display_pipe();
    // From here on the process is a finished member, so it is destroyed if reading the number
    // throws.
    process_.emplace(xvfb_options(pipe.write_end.get()));
    // Only Xvfb may hold the write end, so that its end shows up here as end of file.
    pipe.write_end.reset();
    display_ = ":" + read_display_number(pipe.read_end.get(), *process_);
}

}  // namespace corvessa::e2e
