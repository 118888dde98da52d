// One download's flow from the page's offer to its record, with an engine that only does what the
// flow asks: the dialog, the destination, cancelling.

#include <gtest/gtest.h>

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
};

struct DownloadFlows : ::testing::Test {
    test_support::TempDir dir;
    std::vector<DownloadRecord> records;
    Downloads downloads{[this](const DownloadRecord& record) { records.push_back(record); }};

    std::unique_ptr<DownloadFlow> flow_logging_to(EngineLog& engine) {
        DownloadActions actions;
        actions.ask_path = [&engine](const std::string& name) { engine.offered.push_back(name); };
        actions.set_destination = [&engine](const std::filesystem::path& temporary) {
            engine.destinations.push_back(temporary);
        };
        actions.cancel = [&engine] {
            ++engine.cancels;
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
    flow->started("../../etc/report.csv");
    ASSERT_EQ(engine.offered, std::vector<std::string>{"report.csv"});
    EXPECT_TRUE(downloads.save_dialogs().dialog_open());

    const auto destination = dir.path() / "report.csv";
    flow->chosen(destination);
    ASSERT_EQ(engine.destinations.size(), 1U);
    const auto temporary = engine.destinations.front();
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_NE(temporary, destination);
    EXPECT_FALSE(downloads.save_dialogs().dialog_open()) << "the dialog closed with the answer";
    EXPECT_TRUE(flow->writing());

    write_file(temporary, "a,b\n");
    flow->finished();
    EXPECT_EQ(read_file(destination), "a,b\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(records, std::vector{download_saved(URL, destination)});
    EXPECT_EQ(engine.cancels, 0);

    // The engine's later reports of the same download change nothing.
    flow->failed("late");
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
    flow->finished(elsewhere);
    EXPECT_EQ(read_file(destination), "data");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

TEST_F(DownloadFlows, ACancelledDialogCancelsTheDownloadAndFreesTheDialog) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    flow->chosen(std::nullopt);
    EXPECT_EQ(engine.cancels, 1);
    EXPECT_TRUE(engine.destinations.empty());
    EXPECT_EQ(records, std::vector{download_not_chosen(URL)});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
    EXPECT_TRUE(flow->ended());
}

// The ways a download is refused at its start: cancelled in the engine, one warning, no dialog.
struct RefusalCase {
    const char* name;
    DownloadStartProblem problem;
    bool other_dialog_open;
    DownloadRefusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class EachRefusal : public DownloadFlows, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EachRefusal, CancelsWithOneRecordAndNoDialog) {
    EngineLog first_engine;
    auto first = flow_logging_to(first_engine);
    if (GetParam().other_dialog_open) {
        first->started("first.csv");
    }
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv", GetParam().problem);
    EXPECT_TRUE(engine.offered.empty());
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
    ::testing::Values(RefusalCase{"another dialog open", DownloadStartProblem::none, true,
                                  DownloadRefusal::dialog_open},
                      RefusalCase{"another dialog open and no window",
                                  DownloadStartProblem::no_window, true,
                                  DownloadRefusal::dialog_open},
                      RefusalCase{"no window", DownloadStartProblem::no_window, false,
                                  DownloadRefusal::no_window},
                      RefusalCase{"not tracked", DownloadStartProblem::not_tracked, false,
                                  DownloadRefusal::not_tracked}));

TEST_F(DownloadFlows, NoFreeTemporaryNameRefusesTheChosenPath) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    // Every name the temporary file could have beside the chosen one is taken.
    const auto destination = dir.path() / "report.csv";
    write_file(dir.path() / ".report.csv.part", "");
    for (int i = 1; i < 100; ++i) {
        write_file(dir.path() / (".report.csv." + std::to_string(i) + ".part"), "");
    }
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
    write_file(destination, "the user's own\n");
    flow->chosen(destination);
    const auto temporary = engine.destinations.at(0);
    write_file(temporary, "half");
    const auto renamed = dir.path() / "where the engine wrote";
    write_file(renamed, "half");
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
    flow->failed("the server failed");
    EXPECT_EQ(records, std::vector{download_failed(URL, {}, "the server failed")});
    EXPECT_FALSE(downloads.save_dialogs().dialog_open());
    // The user's late answer asks the engine for nothing.
    flow->chosen(dir.path() / "report.csv");
    EXPECT_TRUE(engine.destinations.empty());
    EXPECT_EQ(engine.cancels, 0);
}

TEST_F(DownloadFlows, ADownloadThatCannotBePutInPlaceIsAFailure) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("taken");
    const auto destination = dir.path() / "taken";
    flow->chosen(destination);
    const auto temporary = engine.destinations.at(0);
    write_file(temporary, "data");
    // A folder appeared at the chosen path meanwhile: a file cannot replace it.
    std::filesystem::create_directory(destination);
    flow->finished();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, PlatformLogLevel::warn);
    EXPECT_NE(records[0].message.find("failed: it cannot be put in place: "), std::string::npos)
        << records[0].message;
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::is_directory(destination));
}

TEST_F(DownloadFlows, AFlowThatGoesWhileWritingCancelsAndDiscards) {
    EngineLog engine;
    auto flow = flow_logging_to(engine);
    flow->started("report.csv");
    flow->chosen(dir.path() / "report.csv");
    const auto temporary = engine.destinations.at(0);
    write_file(temporary, "half");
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

}  // namespace
}  // namespace webshell
