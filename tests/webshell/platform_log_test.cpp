// GLib's messages (and so GTK's and WebKit's) reach the hook as records: their level, their
// domain as the source, their text and their place.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "webshell/platform_log.hpp"

namespace webshell {
namespace {

struct Place {
    std::string file;
    std::uint_least32_t line = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

// A record as the hook got it, kept beyond the call.
struct Received {
    PlatformLogLevel level;
    std::string source;
    std::string message;
    std::optional<Place> place{};
    friend bool operator==(const Received&, const Received&) = default;
};

class PlatformLog : public ::testing::Test {
  protected:
    void SetUp() override {
        set_platform_log_hook([this](const PlatformLogRecord& record) {
            std::optional<Place> place;
            if (record.place) {
                place = Place{std::string(record.place->file), record.place->line};
            }
            const std::lock_guard lock(mutex_);
            received_.push_back(
                {record.level, std::string(record.source), std::string(record.message), place});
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

// Structured messages name their place (as GLib's macros do with G_LOG_USE_STRUCTURED); the
// classic API names none, and the hook gets no place rather than one of its own.
TEST_F(PlatformLog, TheWritersPlaceReachesTheHookWherePresent) {
    g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "CODE_FILE", "WebKitWebView.cpp", "CODE_LINE",
                     "1234", "CODE_FUNC", "load", "MESSAGE", "%s", "with a place");
    g_log_structured("WebKit", G_LOG_LEVEL_WARNING, "CODE_FILE", "x.c", "CODE_LINE", "12a",
                     "MESSAGE", "%s", "with a broken line");
    g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "without a place");
    EXPECT_EQ(
        received(),
        (std::vector<Received>{
            {PlatformLogLevel::warn, "WebKit", "with a place", Place{"WebKitWebView.cpp", 1234}},
            {PlatformLogLevel::warn, "WebKit", "with a broken line", Place{"x.c", 0}},
            {PlatformLogLevel::warn, "Gtk", "without a place", std::nullopt}}));
}

TEST_F(PlatformLog, AHookThatThrowsDoesNotBreakTheCallerNorTheRoute) {
    int calls = 0;
    set_platform_log_hook([&calls](const PlatformLogRecord& record) {
        ++calls;
        if (record.message == "throw") {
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
    set_platform_log_hook(
        [&later](const PlatformLogRecord& record) { later.emplace_back(record.message); });
    g_log("Gtk", G_LOG_LEVEL_WARNING, "second");
    EXPECT_EQ(received(), (std::vector<Received>{{PlatformLogLevel::warn, "Gtk", "first"}}));
    EXPECT_EQ(later, std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace webshell
