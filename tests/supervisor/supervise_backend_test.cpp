// The supervisor's decisions in virtual time: readiness waits, monitoring, restarts and the ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "backend/supervisor.hpp"
#include "fake_env.hpp"
#include "fatal.hpp"

namespace corvessa::testing {
namespace {

using Kind = Event::Kind;
using Lines = std::vector<std::string>;

const std::string SHOW_BACKEND = "navigate http://127.0.0.1:8000";

// The events of one monitoring probe that failed as the n-th in a row.
Lines failed_check(int n) {
    return {"sleep 3000ms", "probe failed",
            "WARN backend health check failed (" + std::to_string(n) + "/5)"};
}

Lines failed_checks(int from, int to) {
    Lines lines;
    for (int n = from; n <= to; ++n) {
        lines = lines + failed_check(n);
    }
    return lines;
}

const Lines RESTARTING = {"ERROR backend unresponsive after 5 checks; restarting backend process",
                          "eval reconnecting notice", "restart"};

TEST(SuperviseBackend, BackendAnsweringTheFirstProbeIsShownAtOnce) {
    FakeEnv env;
    env.answers = {true};

    EXPECT_FALSE(run_until_end(env));

    // No sleep before the navigation, no record of a successful start, then monitoring begins.
    EXPECT_EQ(trace(env.events), (Lines{"probe ok", SHOW_BACKEND, "sleep 3000ms"}));
    EXPECT_EQ(env.events[1].at, 0ms);
}

// ---------------------------------------------------------------------------------------------
// Readiness waits, at start-up and after a restart: same timing, different ends.

enum class Phase { start, after_restart };

struct ReadinessCase {
    const char* name;
    Duration probe_cost;
    // Failed probes before the first healthy one; no value: the backend never answers.
    std::optional<std::size_t> failures_first;
    std::size_t expected_probes;
    // Whether a failed probe ends exactly READY_TIMEOUT after the wait began (and must not end it).
    bool ends_exactly_at_deadline;
};

const ReadinessCase READINESS_CASES[] = {
    {"answers_first_probe", 0ms, 0, 1, false},
    // Probes at 0, 0.3, ..., 30.0 s fail; the one at 30.3 s still runs and answers.
    {"answers_after_exactly_30s", 0ms, 101, 102, true},
    {"never_answers_instant_probes", 0ms, std::nullopt, 102, true},
    // The 14th probe begins at 29.9 s, before the deadline, and answers at 31.9 s: it counts.
    {"answers_during_deadline_probe", 2s, 13, 14, false},
    {"never_answers_slow_probes", 2s, std::nullopt, 14, false},
    // The 10th probe ends at exactly 30 s (9 x 3.03 s + 2.73 s): one more sleep and probe follow.
    {"never_answers_probe_ending_at_30s", 2730ms, std::nullopt, 11, true},
    // 49 x 0.606 s + 0.306 s = 30 s exactly.
    {"never_answers_short_probes", 306ms, std::nullopt, 51, true},
};

class ReadinessWait : public ::testing::TestWithParam<std::tuple<Phase, ReadinessCase>> {};

TEST_P(ReadinessWait, ProbesEvery300msUntilAnswerOrStrictDeadline) {
    const auto& [phase, c] = GetParam();
    FakeEnv env;
    env.probe_cost = c.probe_cost;
    std::vector<bool> wait_script;
    if (c.failures_first) {
        wait_script = failures(*c.failures_first, true);
    } else {
        env.then = false;
    }
    if (phase == Phase::start) {
        env.answers = wait_script;
    } else {
        env.answers = std::vector<bool>{true} + failures(5, false) + wait_script;
    }

    const bool ended = run_until_end(env);

    // The wait under test begins with the first probe after the restart (or the very first).
    auto begin = env.events.begin();
    if (phase == Phase::after_restart) {
        begin = std::find_if(env.events.begin(), env.events.end(),
                             [](const Event& e) { return e.kind == Kind::restart; });
        ASSERT_NE(begin, env.events.end());
        ++begin;
    }
    const std::vector<Event> wait(begin, env.events.end());
    ASSERT_FALSE(wait.empty());
    ASSERT_EQ(wait.front().kind, Kind::probe) << "no sleep before the first probe";
    const Duration started = wait.front().at;

    // Probes alternate with 300 ms sleeps; a failed probe is never counted or logged here.
    std::vector<Event> probes;
    std::size_t i = 0;
    for (; i < wait.size() && wait[i].kind == Kind::probe; i += 2) {
        probes.push_back(wait[i]);
        if (wait[i].healthy || i + 1 == wait.size()) {
            break;
        }
        if (wait[i + 1].kind != Kind::sleep) {
            break;
        }
        EXPECT_EQ(wait[i + 1].slept, 300ms) << "after probe " << probes.size();
    }
    EXPECT_EQ(probes.size(), c.expected_probes);
    const Lines rest =
        trace(std::vector<Event>(wait.begin() + static_cast<long>(i) + 1, wait.end()));

    // Every failed probe but the last one ended within READY_TIMEOUT of the start, the comparison
    // being strict.
    bool hit_exactly = false;
    for (std::size_t p = 0; p + 1 < probes.size(); ++p) {
        const Duration end = probes[p].at + c.probe_cost - started;
        EXPECT_LE(end, 30s) << "probe " << p;
        hit_exactly = hit_exactly || end == 30s;
    }
    EXPECT_EQ(hit_exactly, c.ends_exactly_at_deadline);

    if (c.failures_first) {
        EXPECT_FALSE(ended);
        EXPECT_TRUE(probes.back().healthy);
        const Lines shown = phase == Phase::start ? Lines{SHOW_BACKEND, "sleep 3000ms"}
                                                  : Lines{"INFO backend restarted successfully",
                                                          SHOW_BACKEND, "sleep 3000ms"};
        EXPECT_EQ(rest, shown);
    } else {
        EXPECT_TRUE(ended) << "the supervisor ends by itself after a failed wait";
        EXPECT_FALSE(probes.back().healthy);
        EXPECT_GT(probes.back().at + c.probe_cost - started, 30s);
        // One record and the notice, after the wait; nothing follows them.
        const Lines failed =
            phase == Phase::start
                ? Lines{"ERROR backend did not become ready within 30s",
                        "eval start-failure notice"}
                : Lines{"ERROR backend did not come back up within 30s after restart",
                        "eval restart-failure notice"};
        EXPECT_EQ(rest, failed);
        EXPECT_EQ(count(env.events, Kind::navigate), phase == Phase::start ? 0u : 1u);
        EXPECT_EQ(count(env.events, Kind::restart), phase == Phase::start ? 0u : 1u);
    }
    for (const std::string& line : log_lines(wait)) {
        EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
    }
    EXPECT_TRUE(all_records_app_lib(env.events));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadinessWait,
                         ::testing::Combine(::testing::Values(Phase::start, Phase::after_restart),
                                            ::testing::ValuesIn(READINESS_CASES)),
                         [](const ::testing::TestParamInfo<ReadinessWait::ParamType>& p) {
                             return std::string(std::get<0>(p.param) == Phase::start ? "start_"
                                                                                     : "restart_") +
                                    std::get<1>(p.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Monitoring.

TEST(SuperviseBackend, FourFailuresThenAnAnswerResetTheCount) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(4, true) + failures(1, false);

    EXPECT_FALSE(run_until_end(env));

    const Lines expected = Lines{"probe ok", SHOW_BACKEND} + failed_checks(1, 4) +
                           Lines{"sleep 3000ms", "probe ok"} + failed_check(1) +
                           Lines{"sleep 3000ms"};
    EXPECT_EQ(trace(env.events), expected);
    EXPECT_EQ(count(env.events, Kind::restart), 0u);
}

TEST(SuperviseBackend, FiveFailuresRestartTheBackendAndCountingStartsAgain) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false) + failures(2, true) +
                  failures(4, true) + failures(5, false) + failures(0, true);

    EXPECT_FALSE(run_until_end(env));

    const Lines after_restart = {"INFO backend restarted successfully", SHOW_BACKEND};
    const Lines expected =
        Lines{"probe ok", SHOW_BACKEND} + failed_checks(1, 5) + RESTARTING +
        // Failed probes while the new backend comes up are not counted.
        Lines{"probe failed", "sleep 300ms", "probe failed", "sleep 300ms", "probe ok"} +
        after_restart + failed_checks(1, 4) + Lines{"sleep 3000ms", "probe ok"} +
        failed_checks(1, 5) + RESTARTING + Lines{"probe ok"} + after_restart +
        Lines{"sleep 3000ms"};
    EXPECT_EQ(trace(env.events), expected);
    EXPECT_TRUE(all_records_app_lib(env.events));
}

// Each record carries the place in the supervisor that wrote it, not that of the facade's
// caller in the thread's environment: the warnings share one line, the other records have their
// own.
TEST(SuperviseBackend, RecordsCarryThePlaceTheSupervisorWroteThem) {
    FakeEnv env;
    env.answers =
        std::vector<bool>{true} + failures(5, false) + failures(0, true) + failures(5, false);
    env.then = false;
    EXPECT_TRUE(run_until_end(env));

    std::map<std::string, std::uint_least32_t> line_of;
    for (const Event& event : env.events) {
        if (event.kind != Kind::log) {
            continue;
        }
        EXPECT_TRUE(event.file.ends_with("backend/supervisor.cpp")) << event.file;
        const std::string record = event.text.substr(0, event.text.find('('));
        const auto [known, added] = line_of.emplace(record, event.line);
        EXPECT_EQ(known->second, event.line) << event.text;
    }
    // Failure, restart, success and the timeout of the relaunched backend.
    ASSERT_EQ(line_of.size(), 4U);
    std::set<std::uint_least32_t> lines;
    for (const auto& [record, line] : line_of) {
        EXPECT_GT(line, 0U) << record;
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), line_of.size());
}

TEST(SuperviseBackend, RelaunchedBackendThatNeverAnswersEndsSupervision) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false);
    env.then = false;

    EXPECT_TRUE(run_until_end(env));

    EXPECT_EQ(
        log_lines(env.events),
        (Lines{"WARN backend health check failed (1/5)", "WARN backend health check failed (2/5)",
               "WARN backend health check failed (3/5)", "WARN backend health check failed (4/5)",
               "WARN backend health check failed (5/5)",
               "ERROR backend unresponsive after 5 checks; restarting backend process",
               "ERROR backend did not come back up within 30s after restart"}));
    EXPECT_EQ(count(env.events, Kind::restart), 1u);
    EXPECT_EQ(trace(env.events).back(), "eval restart-failure notice");
    EXPECT_TRUE(all_records_app_lib(env.events));
}

TEST(SuperviseBackend, RestartFindingTheShellClosingEndsQuietly) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false);
    env.then = true;  // would keep monitoring forever if it did not end
    env.on_restart = [] { return RestartOutcome::shell_closing; };

    EXPECT_TRUE(run_until_end(env));

    EXPECT_EQ(trace(env.events),
              (Lines{"probe ok", SHOW_BACKEND} + failed_checks(1, 5) + RESTARTING));
}

TEST(SuperviseBackend, FailedRelaunchLeavesThroughFatalErrorWithoutRecordOrNotice) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false);
    env.then = true;
    env.on_restart = []() -> RestartOutcome { throw FatalError("failed to start backend"); };

    EXPECT_THROW(supervise_backend(env), FatalError);

    // The reconnecting notice stays: it is the last thing written into the window.
    EXPECT_EQ(trace(env.events),
              (Lines{"probe ok", SHOW_BACKEND} + failed_checks(1, 5) + RESTARTING));
}

TEST(SuperviseBackend, ThreadBodyEndsOnFatalErrorWritingOneLineToStderr) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false);
    env.then = true;
    const std::string message =
        "failed to start backend at \"/opt/corvessa/backend/corvessa-backend\": "
        "No such file or directory (os error 2)";
    env.on_restart = [&]() -> RestartOutcome { throw FatalError(message); };

    ::testing::internal::CaptureStderr();
    run_supervisor(env);  // returns: the application runs on
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, message + "\n");
    EXPECT_EQ(trace(env.events).back(), "restart");
}

// ---------------------------------------------------------------------------------------------
// Window requests that fail (the window is gone) change nothing.

struct WindowCase {
    const char* name;
    std::vector<bool> answers;
    std::optional<bool> then;
};

class WindowGone : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowGone, SameTimingAndRecordsAsWithAWindow) {
    const WindowCase& c = GetParam();
    auto run = [&](bool gone) {
        FakeEnv env;
        env.answers = c.answers;
        env.then = c.then;
        env.probe_cost = 150ms;
        env.window_gone = gone;
        const bool ended = run_until_end(env);
        std::vector<std::pair<std::string, Duration>> stamped;
        for (const auto& line : trace(env.events)) {
            stamped.emplace_back(line, 0ms);
        }
        for (std::size_t i = 0; i < env.events.size(); ++i) {
            stamped[i].second = env.events[i].at;
        }
        return std::make_pair(ended, stamped);
    };

    const auto with_window = run(false);
    const auto without_window = run(true);
    EXPECT_EQ(with_window, without_window);
    EXPECT_GT(with_window.second.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowGone,
    ::testing::Values(WindowCase{"start_failure", {}, false},
                      WindowCase{"restart_and_back",
                                 std::vector<bool>{true} + failures(5, false) + failures(3, true) +
                                     failures(2, false),
                                 std::nullopt},
                      WindowCase{"restart_failure", std::vector<bool>{true} + failures(5, false),
                                 false}),
    [](const ::testing::TestParamInfo<WindowCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvessa::testing

// ---------------------------------------------------------------------------------------------
// Who holds the port, checked once per readiness.

namespace corvessa::testing {
namespace {

const PortHolder STRANGER{PortHolder::Verdict::stranger,
                          "127.0.0.1:8000 is held by process 4242 (python3), not by the backend"};
const PortHolder UNKNOWN{PortHolder::Verdict::unknown, "cannot tell which process holds it"};

TEST(SuperviseBackendPort, AStrangerOnThePortIsNeverShownAndEndsSupervision) {
    FakeEnv env;
    env.answers = {true};
    env.then = true;  // the stranger answers every probe
    env.port_holders = {STRANGER};

    EXPECT_TRUE(run_until_end(env));

    EXPECT_EQ(trace(env.events),
              (Lines{"probe ok", "ERROR " + STRANGER.message, "eval start-failure notice"}));
    EXPECT_EQ(env.port_checks, std::vector<Duration>{0ms});
    EXPECT_TRUE(all_records_app_lib(env.events));
}

TEST(SuperviseBackendPort, AHolderThatCannotBeToldIsShownWithOneWarning) {
    FakeEnv env;
    env.answers = {true, true, true};
    env.port_holders = {UNKNOWN};

    EXPECT_FALSE(run_until_end(env));

    EXPECT_EQ(trace(env.events),
              (Lines{"probe ok", "WARN " + UNKNOWN.message, SHOW_BACKEND, "sleep 3000ms",
                     "probe ok", "sleep 3000ms", "probe ok", "sleep 3000ms"}));
    // Once per readiness, not at every monitoring probe.
    EXPECT_EQ(env.port_checks.size(), 1U);
}

TEST(SuperviseBackendPort, AStrangerAfterARestartIsNotCalledARestartedBackend) {
    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false) + failures(1, true);
    env.then = true;
    env.port_holders = {PortHolder{}, STRANGER};

    EXPECT_TRUE(run_until_end(env));

    EXPECT_EQ(trace(env.events),
              (Lines{"probe ok", SHOW_BACKEND} + failed_checks(1, 5) + RESTARTING +
               Lines{"probe failed", "sleep 300ms", "probe ok", "ERROR " + STRANGER.message,
                     "eval start-failure notice"}));
    EXPECT_EQ(env.port_checks.size(), 2U);
}

TEST(SuperviseBackendPort, NoCheckWithoutAnAnswer) {
    FakeEnv env;
    env.then = false;

    EXPECT_TRUE(run_until_end(env));

    EXPECT_TRUE(env.port_checks.empty());
}

}  // namespace
}  // namespace corvessa::testing
