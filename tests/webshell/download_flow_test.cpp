// One download's flow from the page's offer to its record, with an engine that only does what the
// flow asks: the dialog, the destination, cancelling.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"
#include "webshell/download_flow.hpp"

namespace webshell {
namespace {

using test_support::read_file;
using test_support::write_file;

constexpr char URL[] = "http://127.0.0.1:8000/report";

// What the engine was asked to do for one download, in order.
struct EngineLog {
    std::vector<std::string> offered;  // names the Save dialog was shown with
    std::vector<std::filesystem::path> destinations;
    int cancels = 0;
    std::function<void()> on_cancel;  // what the engine does when cancelled, besides counting
    bool can_hold = true;             // whether the download can wait for the user's answer
    // Raised before can_hold is returned, so a hold the engine declines is counted too.
    int holds = 0;
};

// All flows of one test share this one Downloads, and with it the single Save dialog, the pause
// after a cancel and the limit on refusal records. That sharing lets one flow's open dialog refuse
// another's download.
struct DownloadFlows : ::testing::Test {
    test_support::TempDir dir;
    std::vector<DownloadRecord> records;
    // Moves only when a test adds to it, so time limits are tested to the millisecond without
    // sleeping. The clock given to Downloads below reads it on each call.
    Downloads::Clock::time_point now{};  // virtual time
    Downloads downloads{[this](const DownloadRecord& record) { records.push_back(record); },
                        [this] { return now; }};

    // The actions hold `engine` by reference, and a flow that goes while writing still calls
    // cancel. Declare the EngineLog before the flow in each test, so that it is destroyed after
    // it.
    std::unique_ptr<DownloadFlow> flow_logging_to(EngineLog& engine) {
        DownloadActions actions;
        // The answer decides how started() goes on: true leads to the dialog, false makes the flow
        // cancel and record a refusal.
        actions.hold = [&engine] {
            ++engine.holds;
            return engine.can_hold;
        };
        // Only notes the name and returns. The user's answer comes later, when the test calls
        // chosen(), so a test can let other things happen while the dialog is open.
        actions.ask_path = [&engine](const std::string& name) { engine.offered.push_back(name); };
        actions.set_destination = [&engine](const std::filesystem::path& temporary) {
            engine.destinations.push_back(temporary);
        };
        actions.cancel = [&engine] {
            ++engine.cancels;
            // Counted first and called last: on_cancel may destroy the flow that owns these
            // actions, so nothing captured here should be read after it returns.
            if (engine.on_cancel) {
                engine.on_cancel();
            }
        };
        return std::make_unique<DownloadFlow>(downloads, URL, std::move(actions));
    }
};

TEST_F(DownloadFlows, AChosenPathGetsTheWholeFileAndOneRecord) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    // The suggested name comes from the page and may hold directories; only its last part,
    // report.csv, may reach the dialog.
    flow->started("../../etc/report.csv");
    ASSERT_EQ(engine.offered, std::vector<std::string>{"report.csv"});
    EXPECT_EQ(engine.holds, 1) << "held for the user's answer";
    EXPECT_TRUE(downloads.save_dialogs().dialog_open());

    const auto destination = dir.path() / "report.csv";
    flow->chosen(destination);
    ASSERT_EQ(engine.destinations.size(), 1U);
    const auto temporary = engine.destinations.front();
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_NE(temporary, destination);
    EXPECT_FALSE(downloads.save_dialogs().dialog_open()) << "the dialog closed with the answer";
    EXPECT_TRUE(flow->writing());

    // The test plays the engine here: it writes the bytes to the temporary path and then reports
    // the end, which is when the flow moves the file to the chosen name.
    write_file(temporary, "a,b\n");
    flow->finished();
    EXPECT_EQ(read_file(destination), "a,b\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(records, std::vector{download_saved(URL, destination)});
    EXPECT_EQ(engine.cancels, 0);

    // The engine's later reports of the same download change nothing.
    flow->failed("late");
    // Once a flow has ended, neither a failure nor a second finish may add a record or touch the
    // saved file.
    flow->finished();
    EXPECT_EQ(records.size(), 1U);
}

TEST_F(DownloadFlows, WhatTheEngineWroteElsewhereIsPutInPlace) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    const auto destination = dir.path() / "report.csv";
    flow->chosen(destination);
    const auto elsewhere = dir.path() / "renamed by the engine";
    write_file(elsewhere, "data");
    // The path reported at the end wins over the one that was asked for. Nothing was written to
    // the temporary path in this test, so the data can only have come from `elsewhere`.
    flow->finished(elsewhere);
    EXPECT_EQ(read_file(destination), "data");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(DownloadFlows, ACancelledDialogCancelsTheDownloadAndFreesTheDialog) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    // An empty answer stands for a dialog closed without a choice. No destination has been set
    // yet, so the flow has only to cancel in the engine and record it.
    flow->chosen(std::nullopt);
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_TRUE(engine.destinations.empty());
    EXPECT_EQ(records, std::vector{download_not_chosen(URL)});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
    EXPECT_TRUE(flow->ended());
}

// The ways a download is refused at its start: cancelled in the engine, one warning, no dialog.
struct RefusalCase {
    // Used only to print the case; the suite is instantiated without a name generator, so spaces
    // are allowed here.
    const char* name;
    DownloadStartProblem problem;
    bool other_dialog_open;
    bool can_hold;
    DownloadRefusal refusal;
    int holds;              // how often the engine was asked to hold the download
    const char* page = "";  // what the window shows
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of RefusalCase;
// without it a failure would print the case as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class EachRefusal : public DownloadFlows, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EachRefusal, CancelsWithOneRecordAndNoDialog) {
    EngineLog first_engine;
    auto first = flow_logging_to(first_engine);
    // Opens the shared dialog through another flow, which stays alive to the end of the test. It
    // adds no record, so the single record expected below belongs to the second flow.
    if (GetParam().other_dialog_open) {
        first->started("first.csv");
    }
    EngineLog engine;
    engine.can_hold = GetParam().can_hold;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv", nullptr, GetParam().problem, GetParam().page);
    EXPECT_TRUE(engine.offered.empty());
    EXPECT_EQ(engine.holds, GetParam().holds) << "a download refused at once is never held";
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_TRUE(flow->ended());
    EXPECT_EQ(records, std::vector{download_refused(URL, GetParam().refusal)});
    EXPECT_EQ(downloads.save_dialogs().dialog_open(), GetParam().other_dialog_open)
        << "a refused download holds no dialog, and leaves another's open";
    // A refused download, once reported failed by the engine, is not recorded twice.
    flow->failed("cancelled");
    EXPECT_EQ(records.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    DownloadFlow, EachRefusal,
    ::testing::Values(RefusalCase{"another dialog open", DownloadStartProblem::none, true, true,
                                  DownloadRefusal::dialog_open, 0},
                      RefusalCase{"another dialog open and no window",
                                  DownloadStartProblem::no_window, true, true,
                                  DownloadRefusal::dialog_open, 0},
                      RefusalCase{"no window", DownloadStartProblem::no_window, false, true,
                                  DownloadRefusal::no_window, 0},
                      RefusalCase{"not tracked", DownloadStartProblem::not_tracked, false, true,
                                  DownloadRefusal::not_tracked, 0},
                      RefusalCase{"the engine cannot hold it", DownloadStartProblem::none, false,
                                  false, DownloadRefusal::no_window, 1},
                      RefusalCase{"from a frame of another host", DownloadStartProblem::none, false,
                                  true, DownloadRefusal::other_host, 0, "http://localhost:8000/"}));

// Which downloads come from another host than the window's page, which never ask the user.
TEST(DownloadOfOtherHost, ComparesTheHostsTheAddressesName) {
    struct Case {
        const char* download;
        const char* page;
        bool other;
    };
    // Ports do not count: 9000 against 8000 is the same host. A blob address is judged by the
    // address inside it. Where either side names no host, as with data:, about:srcdoc, an empty
    // page or text that is no address, the download is not taken for another host's.
    const Case cases[] = {
        {"http://127.0.0.1:8000/report", "http://127.0.0.1:8000/", false},
        {"http://127.0.0.1:9000/report", "http://127.0.0.1:8000/tables", false},
        {"https://example.com/report", "http://127.0.0.1:8000/", true},
        {"http://localhost:8000/report", "http://127.0.0.1:8000/", true},
        {"blob:http://127.0.0.1:8000/4f1c", "http://127.0.0.1:8000/", false},
        {"blob:https://example.com/4f1c", "http://127.0.0.1:8000/", true},
        {"data:text/csv,a,b", "http://127.0.0.1:8000/", false},
        {"http://127.0.0.1:8000/report", "", false},
        {"http://127.0.0.1:8000/report", "about:srcdoc", false},
        {"not an address", "http://127.0.0.1:8000/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_of_other_host(c.download, c.page), c.other)
            << c.download << " on " << c.page;
    }
}

TEST_F(DownloadFlows, ADownloadOfThePagesOwnHostAsks) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    // Same call as in the refusal for another host, but with the page on the host of URL, so the
    // dialog is shown.
    flow->started("report.csv", nullptr, DownloadStartProblem::none, "http://127.0.0.1:8000/");
    EXPECT_EQ(engine.offered, std::vector<std::string>{"report.csv"});
    EXPECT_TRUE(records.empty());
}

TEST_F(DownloadFlows, NoFreeTemporaryNameRefusesTheChosenPath) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    // Every name the temporary file could have beside the chosen one is taken.
    const auto destination = dir.path() / "report.csv";
    // Together with the loop this takes 100 names: .report.csv.part, then .report.csv.1.part to
    // .report.csv.99.part. Empty files are enough, because a name counts as taken when the file
    // exists.
    write_file(dir.path() / ".report.csv.part", "");
    for (int i = 1; i < 100; ++i) {
        write_file(dir.path() / (".report.csv." + std::to_string(i) + ".part"), "");
    }
    // The refusal comes only after the user's answer, since the temporary names depend on the
    // chosen path. The dialog must be freed on this way out too.
    flow->chosen(destination);
    EXPECT_TRUE(engine.destinations.empty());
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_EQ(records, std::vector{download_refused(URL, DownloadRefusal::no_temporary_name)});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
}

TEST_F(DownloadFlows, AFailedTransferLeavesNothingBehind) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    const auto destination = dir.path() / "report.csv";
    // Present before the answer, so a finished download would replace it. A failed one must leave
    // it as it was.
    write_file(destination, "the user's own\n");
    flow->chosen(destination);
    const auto temporary = engine.destinations.at(0);
    write_file(temporary, "half");
    const auto renamed = dir.path() / "where the engine wrote";
    write_file(renamed, "half");
    // Both places are cleaned up: the temporary path the flow handed out and the path the engine
    // says it used.
    flow->failed("the network failed", renamed);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(std::filesystem::exists(renamed));
    EXPECT_EQ(read_file(destination), "the user's own\n");
    EXPECT_EQ(records, std::vector{download_failed(URL, destination, "the network failed")});
}

TEST_F(DownloadFlows, AFailureBeforeTheAnswerIsRecordedWithoutADestination) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    // Fails while the dialog is still open. The flow must give the dialog back by itself, or later
    // downloads would be refused until an answer came.
    flow->failed("the server failed");
    EXPECT_EQ(records, std::vector{download_failed(URL, {}, "the server failed")});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
    // The user's late answer asks the engine for nothing.
    flow->chosen(dir.path() / "report.csv");
    EXPECT_TRUE(engine.destinations.empty());
    // The engine ended this download itself, so there is nothing left to cancel, neither at the
    // failure nor at the late answer.
    EXPECT_EQ(engine.cancels, 0);
}

TEST_F(DownloadFlows, ADownloadThatCannotBePutInPlaceIsAFailure) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    const auto destination = dir.path() / "report.csv";
    flow->chosen(destination);
    // The engine reports a complete download whose file is gone.
    flow->finished();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, PlatformLogLevel::warn);
    // Only the fixed part of the message is compared; what follows it is left open.
    EXPECT_NE(records[0].message.find("failed: it cannot be put in place: "), std::string::npos)
        << records[0].message;
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(DownloadFlows, AFlowThatGoesWhileWritingCancelsAndDiscards) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    flow->chosen(dir.path() / "report.csv");
    const auto temporary = engine.destinations.at(0);
    write_file(temporary, "half");
    // Destroying a flow that is still writing cancels the transfer and deletes the temporary file,
    // but writes no record.
    flow.reset();
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.csv"));
    EXPECT_TRUE(records.empty());
}

TEST_F(DownloadFlows, AnEngineThatEndsTheDownloadWhileCancellingIsRecordedOnce) {
    // Some engines report the failure, and drop their record of the download with its flow,
    // before the call that cancels it returns.
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    // This runs inside flow->chosen() and destroys the flow before that call returns. The flow
    // must therefore count itself as ended before it cancels, or the nested failed() would add a
    // second record, and it must not use its members afterwards.
    engine.on_cancel = [&] {
        flow->failed("cancelled");
        flow.reset();
    };
    flow->started("report.csv");
    flow->chosen(std::nullopt);
    EXPECT_FALSE(flow);
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_EQ(records, std::vector{download_not_chosen(URL)});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
}

TEST_F(DownloadFlows, AFileThatAppearsDuringTheTransferIsKeptAndTheDownloadLandsBesideIt) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    const auto destination = dir.path() / "report.csv";
    flow->chosen(destination);
    // Written after the answer, so the user was never asked about replacing this file. The flow
    // has to notice at the end that the name is now taken and pick "report (1).csv", with the
    // number before the extension.
    write_file(destination, "another download's\n");
    write_file(engine.destinations.at(0), "ours\n");
    flow->finished();
    const auto beside = dir.path() / "report (1).csv";
    EXPECT_EQ(read_file(destination), "another download's\n");
    EXPECT_EQ(read_file(beside), "ours\n");
    EXPECT_EQ(records, std::vector{download_saved_beside(URL, beside, destination)});
}

TEST_F(DownloadFlows, AFileThatWasThereWhenTheUserChoseIsReplaced) {
    // The dialog asked before replacing it.
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    const auto destination = dir.path() / "report.csv";
    // Written before the answer, unlike in the test above. Whether the file existed when chosen()
    // was called decides between replacing it and saving beside it.
    write_file(destination, "old\n");
    flow->chosen(destination);
    write_file(engine.destinations.at(0), "new\n");
    flow->finished();
    EXPECT_EQ(read_file(destination), "new\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "report (1).csv"));
    EXPECT_EQ(records, std::vector{download_saved(URL, destination)});
}

// Two pages, told apart as an engine does, by their windows.
const int FIRST_PAGE = 1;
// Pages are passed as the addresses of these two constants; the numbers themselves are not used.
const int OTHER_PAGE = 2;

TEST_F(DownloadFlows, AfterACancelThePageWaitsForTheUserOrFiveSeconds) {
    // Shows the dialog for `page` and closes it without a choice, which starts the pause for that
    // page. It fails if the page is still held back from an earlier cancel.
    const auto cancel_one = [&](DownloadPage page) {
        EngineLog engine;
        auto flow = flow_logging_to(engine);
        flow->started("report.csv", page);
        EXPECT_EQ(engine.offered.size(), 1U);
        flow->chosen(std::nullopt);
    };
    // Whether a download from `page` opens the dialog now.
    const auto asks = [&](DownloadPage page) {
        EngineLog engine;
        auto flow = flow_logging_to(engine);
        flow->started("report.csv", page);
        const bool asked = !engine.offered.empty();
        EXPECT_EQ(engine.cancels, asked ? 0 : 1);
        // Choosing a path closes the dialog without starting a new pause. The flow then goes while
        // writing, which cancels it without a record.
        if (asked) {
            flow->chosen(dir.path() / "kept.csv");
        }
        return asked;
    };

    cancel_one(&FIRST_PAGE);
    EXPECT_FALSE(asks(&FIRST_PAGE)) << "at once";
    EXPECT_TRUE(asks(&OTHER_PAGE)) << "another page is not held back";
    // One millisecond short of the full pause. The refusal checked here must not start the pause
    // again, since one more millisecond is enough for the next download to ask.
    now += CANCELLED_DIALOG_PAUSE - std::chrono::milliseconds(1);
    EXPECT_FALSE(asks(&FIRST_PAGE)) << "just before the pause ends";
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(asks(&FIRST_PAGE)) << "once it ended";

    cancel_one(&FIRST_PAGE);
    EXPECT_FALSE(asks(&FIRST_PAGE));
    downloads.user_acted(&OTHER_PAGE);
    EXPECT_FALSE(asks(&FIRST_PAGE)) << "the user acted in another page";
    // The clock has not moved since the second cancel, so only the user's action in this page can
    // have ended the pause.
    downloads.user_acted(&FIRST_PAGE);
    EXPECT_TRUE(asks(&FIRST_PAGE)) << "the user acted in the page";

    // Refusals in one second share one record.
    const auto refused = download_refused(URL, DownloadRefusal::dialog_cancelled);
    // Record 0 is the cancelled dialog itself, so the refusal is record 1.
    EXPECT_EQ(records.at(1), refused) << "the first refusal, after the first cancel";
}

TEST_F(DownloadFlows, RefusalsAreRecordedAtMostOnceASecondAndTheRestCounted) {
    EngineLog holder;
    auto open = flow_logging_to(holder);
    open->started("open.csv");  // its dialog stays open: every other download is refused
    const auto refuse_one = [&] {
        EngineLog engine;
        // The flow is a temporary and is gone by the end of this line. The count of 1 below also
        // shows that destroying a refused flow does not cancel again.
        flow_logging_to(engine)->started("report.csv");
        EXPECT_EQ(engine.cancels, 1);
    };
    for (int i = 0; i < 50; ++i) {
        refuse_one();
        now += std::chrono::milliseconds(10);  // fifty in half a second
    }
    const auto refused = download_refused(URL, DownloadRefusal::dialog_open);
    EXPECT_EQ(records, std::vector{refused});
    // Now half a second plus the whole span after the one recorded refusal, so the next refusal
    // may be recorded.
    now += REFUSED_RECORD_SPAN;
    refuse_one();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].level, PlatformLogLevel::warn);
    // Of the fifty refusals the first was recorded, which leaves 49 to be counted in the next
    // record.
    EXPECT_EQ(records[1].message,
              refused.message + " (and 49 more refused before it, not recorded one by one)");
    // Other records are never held back.
    open->chosen(std::nullopt);
    // Cancelling the first dialog is recorded at once, although the clock has not moved since the
    // last refusal record.
    EXPECT_EQ(records.back(), download_not_chosen(URL));
}

}  // namespace
}  // namespace webshell
