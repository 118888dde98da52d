// The demo backend on its own: a second instance cannot take the port from the first.
#include <gtest/gtest.h>

#include <string>

#include "harness/shell_fixture.hpp"

namespace corvessa::e2e {
namespace {

class DemoBackendEndToEnd : public ShellTest {};

// Two backends on one port would split the shell's probes and page loads between them, so the
// second one must not bind: it says so and exits, and the first one keeps answering.
TEST_F(DemoBackendEndToEnd, ASecondInstanceCannotListenAndExits) {
    ShellLaunch launch;
    launch.executable = "/bin/sh";
    launch.args = {"-c",
                   "\"$1\" >\"$2\" 2>&1 & "
                   "until grep -q listening \"$2\"; do sleep 0.05; done; "
                   "\"$1\"; echo \"second exited with $?\"; sleep 60",
                   "sh", built_backend().string(), (temp() / "first.out").string()};
    auto& both = start_shell(launch);
    ASSERT_TRUE(both.wait_for_text(Stream::out, "second exited with ", BACKEND_TIMEOUT))
        << both.output(Stream::err);
    EXPECT_NE(both.output(Stream::out).find("second exited with 1\n"), std::string::npos)
        << both.output(Stream::out);
    EXPECT_EQ(both.output(Stream::err), "demo-backend: cannot listen on 127.0.0.1:8000\n");
    // Every request still reaches the first one.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/api/health"), 200);
    }
}

}  // namespace
}  // namespace corvessa::e2e
