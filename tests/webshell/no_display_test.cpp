// Without a display the application does not start: one clear error, nothing on standard error,
// no plugin initialised and no setup hook called.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "webshell/app.hpp"

namespace webshell {
namespace {

// Collects what is written to standard error (the descriptor, so GLib's output counts too).
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        char name[] = "/tmp/webshell-stderr-XXXXXX";
        const int file = ::mkstemp(name);
        path_ = name;
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrCapture() { restore(); }
    std::string finish() {
        restore();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(path_.c_str());
        return text.str();
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int saved_ = -1;
    std::string path_;
};

// Each case runs in a process of its own under CTest, before GTK was ever initialised there.
class NoDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(NoDisplay, RunFailsWithOneClearLine) {
    ::unsetenv("WAYLAND_DISPLAY");
    if (GetParam() == nullptr) {
        ::unsetenv("DISPLAY");
    } else {
        ::setenv("DISPLAY", GetParam(), 1);
    }
    bool plugin_ran = false;
    bool setup_ran = false;
    auto builder = Builder::make_default();
    builder.plugin({"p", [&](const AppHandle&) -> os::Result<void> {
                        plugin_ran = true;
                        return {};
                    }});
    builder.setup([&](App&) -> os::Result<void> {
        setup_ran = true;
        return {};
    });

    StderrCapture capture;
    const auto result = std::move(builder).run(Config{});
    const std::string written = capture.finish();

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(os::describe(result.error()),
              "cannot open a display: DISPLAY is not set or the X server is unreachable");
    EXPECT_EQ(written, "");
    EXPECT_FALSE(plugin_ran);
    EXPECT_FALSE(setup_ran);
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplay,
                         ::testing::Values(nullptr,
                                           // No X server listens there.
                                           ":917"),
                         [](const auto& param_info) {
                             return std::string(param_info.param ? "unreachable" : "unset");
                         });

}  // namespace
}  // namespace webshell
