// GLib's messages (and so GTK's and WebKit's) reach the hook with their level and domain.

#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "webshell/platform_log.hpp"

namespace webshell {
namespace {

struct Received {
    PlatformLogLevel level;
    std::string domain;
    std::string message;
    friend bool operator==(const Received&, const Received&) = default;
};

class PlatformLog : public ::testing::Test {
  protected:
    void SetUp() override {
        set_platform_log_hook(
            [this](PlatformLogLevel level, std::string_view domain, std::string_view message) {
                const std::lock_guard lock(mutex_);
                received_.push_back({level, std::string(domain), std::string(message)});
            });
    }
    void TearDown() override { set_platform_log_hook({}); }

    std::vector<Received> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    std::mutex mutex_;
    std::vector<Received> received_;
};

TEST_F(PlatformLog, LevelsAndDomainsReachTheHook) {
    const struct {
        GLogLevelFlags flags;
        PlatformLogLevel level;
    } cases[] = {
        {G_LOG_LEVEL_CRITICAL, PlatformLogLevel::error},
        {G_LOG_LEVEL_WARNING, PlatformLogLevel::warn},
        {G_LOG_LEVEL_MESSAGE, PlatformLogLevel::info},
        {G_LOG_LEVEL_INFO, PlatformLogLevel::info},
        {G_LOG_LEVEL_DEBUG, PlatformLogLevel::debug},
    };
    std::vector<Received> expected;
    int n = 0;
    for (const auto& c : cases) {
        const std::string message = "message " + std::to_string(n++);
        // Through the classic API, as GTK and WebKit log.
        g_log("Gtk", c.flags, "%s", message.c_str());
        expected.push_back({c.level, "Gtk", message});
    }
    EXPECT_EQ(received(), expected);
}

TEST_F(PlatformLog, StructuredMessagesFromOtherThreadsToo) {
    std::thread other(
        [] { g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "MESSAGE", "from %s", "elsewhere"); });
    other.join();
    EXPECT_EQ(received(),
              (std::vector<Received>{{PlatformLogLevel::warn, "WebKit", "from elsewhere"}}));
}

TEST_F(PlatformLog, AHookThatThrowsDoesNotBreakTheCallerNorTheRoute) {
    int calls = 0;
    set_platform_log_hook([&calls](PlatformLogLevel, std::string_view, std::string_view message) {
        ++calls;
        if (message == "throw") {
            throw std::runtime_error("hook failed");
        }
    });
    // GLib falls back to its own output for the message the writer did not handle, and the
    // caller goes on.
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "throw");
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "next");
    EXPECT_EQ(calls, 2);
}

TEST_F(PlatformLog, AReplacedHookGetsWhatFollows) {
    g_log("Gtk", G_LOG_LEVEL_WARNING, "first");
    std::vector<std::string> later;
    set_platform_log_hook([&later](PlatformLogLevel, std::string_view, std::string_view message) {
        later.emplace_back(message);
    });
    g_log("Gtk", G_LOG_LEVEL_WARNING, "second");
    EXPECT_EQ(received(), (std::vector<Received>{{PlatformLogLevel::warn, "Gtk", "first"}}));
    EXPECT_EQ(later, std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace webshell
