// What only POSIX threads show: the length limit of a name.

#include <gtest/gtest.h>

#include <string>

#include "os/thread.hpp"
#include "thread_observation.hpp"

namespace {

TEST(ThreadPosix, KeepsTheFirstFifteenBytesOfALongName) {
    std::string name;
    auto thread = os::Thread::start("a-thread-with-a-long-name", 1024 * 1024,
                                    [&name] { name = os_test::current_thread_name(); });
    ASSERT_TRUE(thread.ok()) << os::describe(thread.error());
    thread.value().join();
    EXPECT_EQ(name, "a-thread-with-a");
}

}  // namespace
