// Threads with a name and a stack size of their own, on every platform.

#include "os/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "thread_observation.hpp"

namespace {

constexpr std::size_t EIGHT_MIB = std::size_t{8} * 1024 * 1024;

// What a body saw of the thread it ran on.
struct Seen {
    std::thread::id id;
    std::string name;
    std::size_t stack_bytes = 0;
    int result = 0;
};

TEST(Thread, RunsTheBodyOnANamedThreadWithTheStackAskedFor) {
    for (const std::size_t stack : {EIGHT_MIB, std::size_t{1024} * 1024}) {
        Seen seen;
        auto thread = os::Thread::start("config-builder", stack, [&seen] {
            seen.id = std::this_thread::get_id();
            seen.name = os_test::current_thread_name();
            seen.stack_bytes = os_test::current_thread_stack_bytes();
            seen.result = 6 * 7;
        });
        ASSERT_TRUE(thread.ok()) << os::describe(thread.error());
        thread.value().join();
        // Everything the body wrote is visible once it has been joined.
        EXPECT_EQ(seen.result, 42);
        EXPECT_NE(seen.id, std::this_thread::get_id());
        EXPECT_EQ(seen.name, "config-builder");
        // Systems may round a stack up to their page or allocation granularity, never down.
        EXPECT_GE(seen.stack_bytes, stack);
        EXPECT_LT(seen.stack_bytes, stack + std::size_t{1024} * 1024);
    }
}

TEST(Thread, AStackTheSystemCannotGiveFailsAndTheBodyNeverRuns) {
    // More than the address space holds.
    constexpr std::size_t IMPOSSIBLE = std::numeric_limits<std::size_t>::max() / 2;
    bool ran = false;
    auto thread = os::Thread::start("too-big", IMPOSSIBLE, [&ran] { ran = true; });
    ASSERT_FALSE(thread.ok());
    EXPECT_NE(thread.error().code, 0);
    EXPECT_FALSE(thread.error().text.empty());
    EXPECT_FALSE(ran);
}

TEST(Thread, IsJoinedByItsEndAndByAMoveOntoIt) {
    std::promise<void> go_first;
    std::promise<void> go_second;
    std::atomic<bool> first_done{false};
    std::atomic<bool> second_done{false};
    {
        auto first = os::Thread::start("first", EIGHT_MIB, [&, go = go_first.get_future().share()] {
            go.wait();
            first_done = true;
        });
        auto second =
            os::Thread::start("second", EIGHT_MIB, [&, go = go_second.get_future().share()] {
                go.wait();
                second_done = true;
            });
        ASSERT_TRUE(first.ok() && second.ok());
        os::Thread kept = std::move(first.value());
        go_first.set_value();
        // Taking over another thread waits for the one held so far.
        kept = std::move(second.value());
        EXPECT_TRUE(first_done);
        // Joining a moved-from thread, or one joined already, does nothing.
        first.value().join();
        go_second.set_value();
        kept.join();
        kept.join();
        EXPECT_TRUE(second_done);
    }
    std::promise<void> go_third;
    std::atomic<bool> third_done{false};
    {
        auto third = os::Thread::start("third", EIGHT_MIB, [&, go = go_third.get_future().share()] {
            go.wait();
            third_done = true;
        });
        ASSERT_TRUE(third.ok());
        go_third.set_value();
    }
    // The end of the scope waited for the body.
    EXPECT_TRUE(third_done);
}

}  // namespace
