// Bringing a window's page back after its web engine failed, in virtual time: the record, what
// is loaded again, what is evaluated again, and when the window gives up.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "webshell/page_recovery.hpp"

namespace webshell {
namespace {

using namespace std::chrono_literals;
using Time = PageRecovery::Clock::time_point;

// Drives PageRecovery by hand, playing both the shell and the engine. The object remembers the
// address last navigated to and the scripts evaluated since then. After a failure that concerns
// the page, scripts wait until the next load, which returns the kept and the waiting ones for
// evaluation. For show_again the caller also has to ask which address to show, and learns there
// whether the window has given up. Failures carry their own time, so spans of a minute or an hour
// are tested without waiting.
constexpr char LOADING[] = "app://localhost/index.html";
constexpr char BACKEND[] = "http://127.0.0.1:8000";
// The clock's epoch. The cases depend on the distances between failures, so any fixed start would
// do.
const Time T0{};

constexpr ProcessFailure PAGE_CRASH{EngineProcess::page, ProcessFailureReason::crashed};

// One failure and what comes of it.
struct FailureCase {
    const char* name;
    ProcessFailure failure;
    Recovery recovery;
    // The whole message, without the level and domain that the log adds.
    const char* record;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class EachFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EachFailure, IsRecordedAsAWarningNamingTheProcessAndWhy) {
    const FailureCase& c = GetParam();
    PageRecovery page;
    page.navigated(LOADING);
    page.navigated(BACKEND);
    // A first failure stays below the limit whatever its kind, so no case here gives up.
    const auto answer = page.failed("main", c.failure, T0);
    EXPECT_EQ(answer.level, PlatformLogLevel::warn);
    EXPECT_EQ(answer.message, c.record);
    EXPECT_EQ(answer.recovery, c.recovery);
    EXPECT_FALSE(page.gave_up());
}

// The recovery follows from both process and reason: a page process that ended is shown again, one
// that is merely unresponsive is reloaded. Frame and helper failures ask for nothing, as the page
// itself keeps showing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EachFailure,
    ::testing::Values(
        FailureCase{"page_crashed", PAGE_CRASH, Recovery::show_again,
                    "window \"main\": the web process of its page crashed; showing its page "
                    "again"},
        FailureCase{"page_out_of_memory",
                    {EngineProcess::page, ProcessFailureReason::memory_exceeded},
                    Recovery::show_again,
                    "window \"main\": the web process of its page was ended for exceeding its "
                    "memory limit; showing its page again"},
        FailureCase{"page_ended",
                    {EngineProcess::page, ProcessFailureReason::ended},
                    Recovery::show_again,
                    "window \"main\": the web process of its page ended; showing its page again"},
        FailureCase{"page_unresponsive",
                    {EngineProcess::page, ProcessFailureReason::unresponsive},
                    Recovery::reload,
                    "window \"main\": the web process of its page is not responding; reloading "
                    "its page"},
        FailureCase{"browser_exited",
                    {EngineProcess::browser, ProcessFailureReason::ended},
                    Recovery::show_again,
                    "window \"main\": the browser process of its webview ended; showing its page "
                    "again"},
        FailureCase{"frame_crashed",
                    {EngineProcess::frame, ProcessFailureReason::crashed},
                    Recovery::none,
                    "window \"main\": a web process of its sub-frames crashed; the page keeps "
                    "showing"},
        FailureCase{"helper_ended",
                    {EngineProcess::helper, ProcessFailureReason::ended},
                    Recovery::none,
                    "window \"main\": a helper process of its webview ended; the page keeps "
                    "showing"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PageRecovery, LoadsWhatTheShellShowedLastAndEvaluatesItsScriptsAgainOnceLoaded) {
    PageRecovery page;
    page.navigated(LOADING);
    EXPECT_TRUE(page.page_loaded().empty());  // the start page has loaded
    // True means the caller evaluates the script now; false means it is held back and comes out of
    // page_loaded later. In both cases it is remembered for a later recovery.
    EXPECT_TRUE(page.evaluated("first notice"));
    // Navigating drops the scripts of the page before, so "first notice" does not turn up in the
    // recoveries below.
    page.navigated(BACKEND);
    // The page is loaded as ever: nothing waits.
    EXPECT_TRUE(page.page_loaded().empty());
    EXPECT_TRUE(page.evaluated("notice a"));
    EXPECT_TRUE(page.evaluated("notice b"));

    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    const auto showing = page.show_again();
    EXPECT_EQ(showing.url, BACKEND);
    EXPECT_FALSE(showing.gave_up);
    // While the page comes back, what the application evaluates waits for it.
    EXPECT_FALSE(page.evaluated("notice c"));
    // The scripts evaluated before the failure come first, then the one that waited, in the order
    // the application gave them.
    EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"notice a", "notice b", "notice c"}));
    // Once only; later loads are the page's own.
    EXPECT_TRUE(page.page_loaded().empty());
    EXPECT_TRUE(page.evaluated("notice d"));

    // The next failure brings back all of them, the first notice went with its page.
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0 + 1s).recovery, Recovery::show_again);
    EXPECT_EQ(page.show_again().url, BACKEND);
    // "notice c" is among them although it was handed out by a load and not evaluated at once;
    // "notice d" was added after that recovery.
    EXPECT_EQ(page.page_loaded(),
              (std::vector<std::string>{"notice a", "notice b", "notice c", "notice d"}));
}

TEST(PageRecovery, ScriptsBeforeTheStartPageHasLoadedWaitForIt) {
    PageRecovery page;
    page.navigated(LOADING);
    // A notice shown at once, while the start page is still on its way.
    EXPECT_FALSE(page.evaluated("start failure notice"));
    EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"start failure notice"}));
    // Only the first load waits; later ones are the page's own.
    EXPECT_TRUE(page.page_loaded().empty());
    EXPECT_TRUE(page.evaluated("later"));
    // The backend's page, as any later one, is evaluated into at once, as before.
    page.navigated(BACKEND);
    EXPECT_TRUE(page.evaluated("reconnecting notice"));
}

TEST(PageRecovery, TheLoadingPageComesBackWithItsNotice) {
    PageRecovery page;
    page.navigated(LOADING);
    EXPECT_TRUE(page.page_loaded().empty());  // the start page has loaded
    EXPECT_TRUE(page.evaluated("start failure notice"));
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    // With no navigation after the first, the start page is itself the last page shown, and it is
    // brought back like another.
    EXPECT_EQ(page.show_again().url, LOADING);
    EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"start failure notice"}));
}

TEST(PageRecovery, AShellNavigationWhileThePageComesBackTakesOver) {
    PageRecovery page;
    page.navigated(LOADING);
    EXPECT_TRUE(page.page_loaded().empty());  // the start page has loaded
    EXPECT_TRUE(page.evaluated("notice"));
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    EXPECT_EQ(page.show_again().url, LOADING);
    // Ends the recovery under way: the old page's notice is dropped, so the load returns nothing
    // and scripts are evaluated at once again.
    page.navigated(BACKEND);
    EXPECT_TRUE(page.page_loaded().empty());
    EXPECT_TRUE(page.evaluated("later"));
}

TEST(PageRecovery, AReloadedPageGetsItsScriptsAgain) {
    PageRecovery page;
    // The first navigation counts as the start page whatever its address, so its load has to be
    // reported before scripts go straight through.
    page.navigated(BACKEND);
    EXPECT_TRUE(page.page_loaded().empty());  // the start page has loaded
    EXPECT_TRUE(page.evaluated("notice"));
    ASSERT_EQ(
        page.failed("main", {EngineProcess::page, ProcessFailureReason::unresponsive}, T0).recovery,
        Recovery::reload);
    // For a reload there is no show_again call. The failure itself starts the wait, so a script
    // given right after it is held back.
    EXPECT_FALSE(page.evaluated("during"));
    EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"notice", "during"}));
}

TEST(PageRecovery, AFrameOrHelperFailureNeitherCountsNorWaits) {
    PageRecovery page;
    page.navigated(BACKEND);
    EXPECT_TRUE(page.page_loaded().empty());  // the start page has loaded
    // Ten failures, frame and helper in turn, one second apart. If they counted, the page's crash
    // at 10s would be far over the limit and the window would give up.
    for (int i = 0; i < 10; ++i) {
        const auto process = i % 2 == 0 ? EngineProcess::frame : EngineProcess::helper;
        EXPECT_EQ(page.failed("main", {process, ProcessFailureReason::crashed},
                              T0 + std::chrono::seconds(i))
                      .recovery,
                  Recovery::none);
    }
    // True, so none of those failures started a wait.
    EXPECT_TRUE(page.evaluated("notice"));
    EXPECT_EQ(page.failed("main", PAGE_CRASH, T0 + 10s).recovery, Recovery::show_again);
    EXPECT_FALSE(page.gave_up());
}

// When the failures come: the answer to the last one.
struct SpanCase {
    const char* name;
    // Seconds after T0, in ascending order. The failures before the last are answered and
    // recovered from; the checks on giving up concern the last.
    std::vector<std::chrono::seconds> at;
    bool gives_up;
};

void PrintTo(const SpanCase& c, std::ostream* out) {
    *out << c.name;
}

class FailureSpan : public ::testing::TestWithParam<SpanCase> {};

// What the window cannot keep its page through: its engine's failures, and addresses it does not
// show that the page committed in their place. Each kind is counted on its own.
struct PageLoss {
    const char* name;
    PageRecovery::Answer (*happens)(PageRecovery& page, Time at);
    const char* giving_up_record;
};

const PageLoss PAGE_LOSSES[] = {
    {"crash", [](PageRecovery& page, Time at) { return page.failed("main", PAGE_CRASH, at); },
     "window \"main\": the web process of its page crashed; after 3 failures within 60s its page "
     "is no longer brought back"},
    {"replaced",
     [](PageRecovery& page, Time at) {
         return page.refused_page_committed("main", "about:srcdoc", at);
     },
     "window \"main\": its page was replaced by \"about:srcdoc\", an address the window does not "
     "show; after 3 such replacements within 60s its page is no longer brought back"},
};

TEST_P(FailureSpan, AFourthFailureWithinAMinuteGivesUp) {
    const SpanCase& c = GetParam();
    for (const PageLoss& loss : PAGE_LOSSES) {
        SCOPED_TRACE(loss.name);
        PageRecovery page;
        page.navigated(LOADING);
        page.navigated(BACKEND);
        EXPECT_TRUE(page.evaluated("notice"));
        for (std::size_t i = 0; i + 1 < c.at.size(); ++i) {
            ASSERT_EQ(loss.happens(page, T0 + c.at[i]).recovery, Recovery::show_again) << i;
            EXPECT_EQ(page.show_again().url, BACKEND);
            EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"notice"}));
        }
        const auto last = loss.happens(page, T0 + c.at.back());
        EXPECT_EQ(last.level, PlatformLogLevel::warn);
        EXPECT_EQ(last.recovery, Recovery::show_again);
        const auto showing = page.show_again();
        EXPECT_EQ(showing.gave_up, c.gives_up);
        EXPECT_EQ(page.gave_up(), c.gives_up);
        if (c.gives_up) {
            EXPECT_EQ(last.message, loss.giving_up_record);
            // The start page, with nothing of what the page had.
            EXPECT_EQ(showing.url, LOADING);
            EXPECT_FALSE(page.evaluated("start failure notice"));
            EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"start failure notice"}));
        } else {
            EXPECT_EQ(showing.url, BACKEND);
            EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"notice"}));
        }
    }
}

// A failure exactly 60s old still counts. With 0, 20, 40 and 60 the last finds three earlier ones
// and gives up; with 61 at the end the first has dropped out and two remain. In the late cluster
// the failure at 0 is too old, but 103 finds 100, 101 and 102.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureSpan,
    ::testing::Values(SpanCase{"three", {0s, 1s, 2s}, false},
                      SpanCase{"four_at_once", {0s, 0s, 0s, 0s}, true},
                      SpanCase{"four_within_a_minute", {0s, 20s, 40s, 60s}, true},
                      SpanCase{"first_one_older", {0s, 20s, 40s, 61s}, false},
                      SpanCase{"spread_out", {0s, 61s, 122s, 183s, 244s}, false},
                      SpanCase{"five_late_cluster", {0s, 100s, 101s, 102s, 103s}, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PageRecovery, OnceGivenUpLaterFailuresAreOnlyRecorded) {
    PageRecovery page;
    page.navigated(LOADING);
    for (int i = 0; i < 3; ++i) {
        // Three failures at the same instant, shown again without a reported load in between, use
        // up the allowance.
        ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
        page.show_again();
    }
    // The fourth decides to give up, but the start page is still to be shown, hence show_again and
    // not none.
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    // A second failure before the start page is shown again changes nothing.
    const auto meanwhile = page.failed("main", PAGE_CRASH, T0);
    EXPECT_EQ(meanwhile.recovery, Recovery::none);
    // The failure in between has not used up the pending answer: the caller still learns that the
    // window gave up.
    EXPECT_TRUE(page.show_again().gave_up);
    // An hour later the earlier failures lie outside the span, but giving up is final. The message
    // is a different one too, without the count and the span.
    const auto later = page.failed("main", PAGE_CRASH, T0 + 1h);
    EXPECT_EQ(later.level, PlatformLogLevel::warn);
    EXPECT_EQ(later.recovery, Recovery::none);
    EXPECT_EQ(later.message,
              "window \"main\": the web process of its page crashed; its page is no longer "
              "brought back");
}

TEST(PageRecovery, AReplacedPageIsShownAgainWithItsScripts) {
    PageRecovery page;
    page.navigated(LOADING);
    page.navigated(BACKEND);
    EXPECT_TRUE(page.evaluated("notice"));
    const auto answer = page.refused_page_committed("main", "about:srcdoc", T0);
    EXPECT_EQ(answer.level, PlatformLogLevel::warn);
    EXPECT_EQ(answer.message,
              "window \"main\": its page was replaced by \"about:srcdoc\", an address the window "
              "does not show; showing its page again");
    EXPECT_EQ(answer.recovery, Recovery::show_again);
    EXPECT_EQ(page.show_again().url, BACKEND);
    EXPECT_EQ(page.page_loaded(), (std::vector<std::string>{"notice"}));
}

TEST(PageRecovery, CrashesAndReplacementsAreCountedApart) {
    PageRecovery page;
    page.navigated(LOADING);
    page.navigated(BACKEND);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
        page.show_again();
        ASSERT_EQ(page.refused_page_committed("main", "about:srcdoc", T0).recovery,
                  Recovery::show_again);
        page.show_again();
    }
    EXPECT_FALSE(page.gave_up());
    // Once given up, a replacement is only recorded.
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    EXPECT_TRUE(page.show_again().gave_up);
    const auto later = page.refused_page_committed("main", "about:blank", T0);
    EXPECT_EQ(later.recovery, Recovery::none);
    EXPECT_EQ(later.message,
              "window \"main\": its page was replaced by \"about:blank\", an address the window "
              "does not show; its page is no longer brought back");
}

// The shell's own navigations: the last one it asked for, each taken once.
TEST(PageRecovery, TheShellsNavigationIsTakenOnceByItsAddress) {
    PageRecovery page;
    page.navigated(LOADING);
    EXPECT_FALSE(page.take_shell_navigation(BACKEND));
    EXPECT_TRUE(page.take_shell_navigation(LOADING));
    EXPECT_FALSE(page.take_shell_navigation(LOADING));

    // Asking for another address takes the place of one not yet started.
    page.navigated(LOADING);
    page.navigated(BACKEND);
    EXPECT_FALSE(page.take_shell_navigation(LOADING));
    EXPECT_TRUE(page.take_shell_navigation(BACKEND));

    // Showing a page again is the shell's navigation too, the start page's once it gave up.
    ASSERT_EQ(page.failed("main", PAGE_CRASH, T0).recovery, Recovery::show_again);
    page.show_again();
    EXPECT_TRUE(page.take_shell_navigation(BACKEND));
    for (int i = 0; i < 3; ++i) {
        page.failed("main", PAGE_CRASH, T0);
        page.show_again();
    }
    ASSERT_TRUE(page.gave_up());
    EXPECT_FALSE(page.take_shell_navigation(BACKEND));
    EXPECT_TRUE(page.take_shell_navigation(LOADING));
}

}  // namespace
}  // namespace webshell
