// The log plugin on the real webshell: it installs the logger while the application is built,
// routes GLib, GTK and WebKit messages into it, and fails the build when it cannot.
#include "logging/log_plugin.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>

#include "log_test_support.hpp"
#include "logging/log.hpp"
#include "webshell/app.hpp"
#include "webshell/config.hpp"

namespace corvessa {
namespace {

using testing::read_file;
using testing::TempDir;

webshell::Config plugin_test_config() {
    // Static, so the bytes outlive this function whether or not the icon copies them. Four bytes
    // are exactly one pixel, matching the 1 by 1 size given below.
    static const std::uint8_t PIXEL[4] = {0, 0, 0, 255};
    webshell::Config config;
    config.identity.product_name = "logtest";
    config.identity.version = "1.0.0";
    // The first test expects this identifier as a directory under XDG_DATA_HOME, so a change here
    // must be repeated in the path it reads.
    config.identity.identifier = "org.example.logtest";
    config.package.name = "logtest";
    config.package.version = webshell::SemVer{1, 0, 0, {}, {}};
    config.default_window_icon = webshell::Icon{PIXEL, 1, 1};
    config.page_names = webshell::PageNames{"logtest", "logtest"};
    return config;
}

TEST(LogPlugin, InstallsTheLoggerAndRoutesPlatformMessagesIntoIt) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    bool setup_ran = false;
    auto builder = webshell::Builder::make_default();
    builder.plugin(log_plugin());
    builder.setup([&](webshell::App&) -> os::Result<void> {
        setup_ran = true;
        // The three GLib calls differ in level: WARNING must arrive as WARN, MESSAGE as INFO, and
        // DEBUG must leave no line. The GLib domain takes the place of the target.
        g_log("Gtk", G_LOG_LEVEL_WARNING, "a platform warning");
        g_log("WebKit", G_LOG_LEVEL_MESSAGE, "a platform message");
        g_log("Gtk", G_LOG_LEVEL_DEBUG, "platform debug is dropped");
        log(LogLevel::info, APP_TARGET, "a record of the application");
        return {};
    });
    // No window is built, so the loop ends as soon as the hook returns.
    const auto result = std::move(builder).run(plugin_test_config());
    ASSERT_TRUE(result.ok()) << os::describe(result.error());
    ASSERT_TRUE(setup_ran);

    const std::string file = read_file(dir.path() / "org.example.logtest" / "logs" / "logtest.log");
    // Only the shape of the date and time is checked, because the records carry the moment of the
    // run.
    const std::string stamp = "\\[\\d{4}-\\d\\d-\\d\\d\\]\\[\\d\\d:\\d\\d:\\d\\d\\]";
    const std::regex expected(stamp + "\\[Gtk\\]\\[WARN\\] a platform warning\n" + stamp +
                              "\\[WebKit\\]\\[INFO\\] a platform message\n" + stamp +
                              "\\[app_lib\\]\\[INFO\\] a record of the application\n");
    // regex_match has to consume the whole file, so a stray debug line, a missing record or a
    // different order fails the test.
    EXPECT_TRUE(std::regex_match(file, expected)) << file;
}

TEST(LogPlugin, ALoggerThatCannotBeInstalledFailsTheBuild) {
    TempDir dir;
    // A regular file stands where the data directory should be, so no directory can be created
    // beneath it and the system answers ENOTDIR, error 20.
    testing::write_file(dir.path() / "file", "x");
    ::setenv("XDG_DATA_HOME", (dir.path() / "file").c_str(), 1);
    bool setup_ran = false;
    auto builder = webshell::Builder::make_default();
    builder.plugin(log_plugin());
    builder.setup([&](webshell::App&) -> os::Result<void> {
        setup_ran = true;
        return {};
    });
    const auto result = std::move(builder).run(plugin_test_config());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(os::describe(result.error()).find("Not a directory (os error 20)"), std::string::npos)
        << os::describe(result.error());
    // The error must stop the build before the setup hook, so application code never runs without
    // its logger.
    EXPECT_FALSE(setup_ran);
}

}  // namespace
}  // namespace corvessa
