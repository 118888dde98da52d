// SIGTERM, SIGINT and SIGHUP reach the GTK engine through the main loop, once: after the first,
// the signals have their default action again, so a second one ends the process at once.

#include <glib.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "webshell/gtk/end_requests_gtk.hpp"

namespace webshell::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the default main context until `done` holds or `limit` passes.
template <class Done>
bool iterate_until(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

bool has_default_action(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

struct SignalCase {
    const char* name;
    int signal;
};

class EndRequestWatchTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndRequestWatchTest, HandsOnTheFirstSignalByNameThenLetsGoOfAllThree) {
    std::vector<std::string> heard;
    {
        EndRequestWatch watch;
        watch.start([&](std::string_view why) { heard.emplace_back(why); });
        for (const int watched : {SIGTERM, SIGINT, SIGHUP}) {
            EXPECT_FALSE(has_default_action(watched)) << watched;
        }
        ASSERT_EQ(::raise(GetParam().signal), 0);
        ASSERT_TRUE(iterate_until([&] { return !heard.empty(); }, 10000ms));
        EXPECT_EQ(heard, std::vector<std::string>{GetParam().name});
        // A second signal would now end the process: none is handled any more.
        for (const int watched : {SIGTERM, SIGINT, SIGHUP}) {
            EXPECT_TRUE(has_default_action(watched)) << watched;
        }
    }
    EXPECT_EQ(heard.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestWatchTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(EndRequestWatch, StoppingGivesTheSignalsTheirDefaultActionBack) {
    {
        EndRequestWatch watch;
        watch.start([](std::string_view) {});
        EXPECT_FALSE(has_default_action(SIGTERM));
    }
    EXPECT_TRUE(has_default_action(SIGTERM));
    EXPECT_TRUE(has_default_action(SIGHUP));
}

}  // namespace
}  // namespace webshell::gtk
