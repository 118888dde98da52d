#include "logging/stdout_sink.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.hpp"

namespace corvessa {
namespace {

using testing::EXAMPLE_LINE;
using testing::example_record;

TEST(StdoutSink, WritesToTheProcessStandardOutput) {
    testing::RedirectedDescriptor stdout_capture(os::STDOUT_DESCRIPTOR);
    StdoutSink sink;
    sink.write(example_record(), EXAMPLE_LINE);
    EXPECT_EQ(stdout_capture.finish(), EXAMPLE_LINE);
}

// A windowed program has no standard output: the line vanishes, nothing is reported and the
// process goes on. Checked in a child process whose descriptor 1 is closed.
TEST(StdoutSink, AMissingStandardOutputDropsTheLineSilently) {
    testing::DrainedPipe child_stderr;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(child_stderr.write_fd(), os::STDERR_DESCRIPTOR);
        ::close(os::STDOUT_DESCRIPTOR);
        StdoutSink sink;
        sink.write(example_record(), EXAMPLE_LINE);
        sink.write(example_record(), EXAMPLE_LINE);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(child_stderr.finish(), "");
}

// A signal that interrupts a blocked write makes it return early, with part of the line taken or
// none: the sink carries on from where the write stopped until the whole line is out.
TEST(StdoutSink, InterruptedAndPartialWritesAreContinued) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string line = testing::line_of(2'000'000, "big");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        StdoutSink sink(fds[1]);
        sink.write(example_record(), line);
        done = true;
        ::close(fds[1]);
    });
    // Read in small pieces, interrupting the writer before each, until the writer closes.
    std::string received;
    char buffer[8192];
    for (;;) {
        if (!done) {
            ::pthread_kill(writer.native_handle(), SIGUSR1);
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    writer.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(received.size(), line.size());
    EXPECT_TRUE(received == line);
}

// Lines far larger than a pipe's atomic write size, from several threads at once: each arrives
// whole, never interleaved with another.
TEST(StdoutSink, LinesFromManyThreadsArriveWholeAndUnmixed) {
    testing::DrainedPipe out;
    StdoutSink sink(out.write_fd());
    constexpr int THREADS = 4;
    constexpr int LINES = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < LINES; ++i) {
                // 20 kB to 1 MB: a pipe takes such a write in several pieces.
                const std::size_t length = (i % 5 == 0) ? 1'000'000 : 20'000 + 997 * i;
                std::string line = testing::line_of(
                    length, "thread " + std::to_string(t) + " line " + std::to_string(i) + " ");
                sink.write(example_record(), line);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string all = out.finish();

    std::map<int, int> next_line;
    std::size_t start = 0;
    int count = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::istringstream head(all.substr(start, 40));
        std::string word1, word2;
        int t = -1, i = -1;
        head >> word1 >> t >> word2 >> i;
        ASSERT_EQ(word1, "thread");
        const std::size_t expected_length = (i % 5 == 0) ? 1'000'000 : 20'000 + 997 * i;
        ASSERT_EQ(end + 1 - start, expected_length) << "thread " << t << " line " << i;
        const std::string tag = "thread " + std::to_string(t) + " line " + std::to_string(i) + " ";
        ASSERT_EQ(all.find_first_not_of('.', start + tag.size()), end)
            << "the line holds bytes of another line";
        EXPECT_EQ(next_line[t]++, i) << "lines of one thread keep their order";
        start = end + 1;
        ++count;
    }
    EXPECT_EQ(count, THREADS * LINES);
}

}  // namespace
}  // namespace corvessa
