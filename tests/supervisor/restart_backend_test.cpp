// The restart's critical section on a real BackendProcess with real child processes, alone and
// driven by the supervisor in virtual time, and its meeting with the close handler.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "backend/backend_process.hpp"
#include "backend/supervisor.hpp"
#include "backend/terminate_on_close.hpp"
#include "fake_env.hpp"
#include "fatal.hpp"
#include "os/process.hpp"

namespace corvessa::testing {
namespace {

using Lines = std::vector<std::string>;

os::Child spawn_stand_in() {
    auto child = os::spawn_process(SLEEPER_PATH);
    if (!child) {
        throw std::runtime_error("cannot start the stand-in backend: " +
                                 os::describe(child.error()));
    }
    return std::move(child).value();
}

// Neither running nor a zombie: terminated and reaped.
bool ended_and_reaped(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

// Whether the process was killed. Its record is gone (the close handler releases it without
// waiting), so the process is either a zombie or was reaped when the record was released.
bool killed(long pid) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int status = 0;
        const pid_t reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (reaped < 0 && errno == ECHILD) {
            return true;  // reaped already: it had ended, and a stand-in does not end by itself
        }
        if (reaped == static_cast<pid_t>(pid)) {
            return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        // The signal is delivered asynchronously; give it a moment (10 s at most in all).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void store(BackendProcess& backend, os::Child child) {
    backend.lock().slot().emplace(std::move(child));
}

std::optional<long> slot_id(BackendProcess& backend) {
    auto guard = backend.lock();
    if (!guard.slot()) {
        return std::nullopt;
    }
    return guard.slot()->id();
}

// Ends whatever a test left in the slot.
class BackendFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        auto guard = backend.lock();
        if (guard.slot()) {
            static_cast<void>(guard.slot()->terminate());
            static_cast<void>(guard.slot()->wait());
            guard.slot().reset();
        }
    }

    // A launcher that starts a stand-in and remembers its id and whether the process it replaces
    // had already been ended and reaped when the launch began.
    BackendLauncher counting_launcher(std::optional<long> replaced = std::nullopt) {
        return [this, replaced] {
            if (replaced) {
                replaced_gone_at_launch.push_back(ended_and_reaped(*replaced));
            }
            os::Child child = spawn_stand_in();
            launched.push_back(child.id());
            return child;
        };
    }

    BackendProcess backend;
    std::vector<long> launched;
    std::vector<bool> replaced_gone_at_launch;
};

using RestartBackend = BackendFixture;

TEST_F(RestartBackend, EndsTheOldBackendBeforeLaunchingAndStoresTheNewOne) {
    os::Child old = spawn_stand_in();
    const long old_id = old.id();
    store(backend, std::move(old));

    EXPECT_EQ(restart_backend(backend, counting_launcher(old_id)), RestartOutcome::relaunched);

    EXPECT_EQ(replaced_gone_at_launch, std::vector<bool>{true});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(slot_id(backend), launched[0]);
    EXPECT_FALSE(ended_and_reaped(launched[0]));
    EXPECT_FALSE(backend.abandoned());
}

TEST_F(RestartBackend, EmptySlotTerminatesNothingAndStillLaunches) {
    EXPECT_EQ(restart_backend(backend, counting_launcher()), RestartOutcome::relaunched);

    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(slot_id(backend), launched[0]);
}

TEST_F(RestartBackend, OldBackendAlreadyReapedDoesNotStopTheLaunch) {
    // Terminating and waiting for it again can only fail; the launch goes ahead.
    os::Child old = spawn_stand_in();
    static_cast<void>(old.terminate());
    ASSERT_TRUE(old.wait().ok());
    store(backend, std::move(old));

    EXPECT_EQ(restart_backend(backend, counting_launcher()), RestartOutcome::relaunched);

    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(slot_id(backend), launched[0]);
}

TEST_F(RestartBackend, FailedLaunchLeavesTheSlotEmptyAndTheLockAbandoned) {
    os::Child old = spawn_stand_in();
    const long old_id = old.id();
    store(backend, std::move(old));

    EXPECT_THROW(restart_backend(backend, []() -> os::Child { throw FatalError("no backend"); }),
                 FatalError);

    EXPECT_TRUE(backend.abandoned());
    EXPECT_TRUE(ended_and_reaped(old_id));
    // The lock is free again for its only later holder, the close handler.
    EXPECT_EQ(slot_id(backend), std::nullopt);
}

TEST_F(RestartBackend, CloseRequestWaitingOnTheRestartEndsTheNewBackend) {
    store(backend, spawn_stand_in());
    std::thread closer;

    // The close request arrives while the restart holds the lock: it waits, then ends the backend
    // that the restart launched.
    const auto outcome = restart_backend(backend, [&] {
        os::Child child = spawn_stand_in();
        launched.push_back(child.id());
        closer = std::thread([&] { terminate_on_close(backend); });
        return child;
    });
    closer.join();

    EXPECT_EQ(outcome, RestartOutcome::relaunched);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_TRUE(killed(launched[0]));
    EXPECT_EQ(slot_id(backend), std::nullopt);

    // From then on no backend is launched, so none can outlive the shell.
    bool launched_again = false;
    EXPECT_EQ(restart_backend(backend,
                              [&] {
                                  launched_again = true;
                                  return spawn_stand_in();
                              }),
              RestartOutcome::shell_closing);
    EXPECT_FALSE(launched_again);
    EXPECT_EQ(slot_id(backend), std::nullopt);
    EXPECT_FALSE(backend.abandoned());
}

// ---------------------------------------------------------------------------------------------
// The supervisor restarting a real backend, in virtual time.

using SupervisedRestart = BackendFixture;

TEST_F(SupervisedRestart, FiveFailuresReplaceTheRunningBackend) {
    os::Child first = spawn_stand_in();
    const long first_id = first.id();
    store(backend, std::move(first));

    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false) + failures(1, true);
    const BackendLauncher launch = counting_launcher(first_id);
    Lines before_launch;
    env.on_restart = [&] {
        before_launch = trace(env.events);
        return restart_backend(backend, launch);
    };

    EXPECT_FALSE(run_until_end(env));

    // Notice first, then the old backend ended and reaped, then the launch.
    ASSERT_GE(before_launch.size(), 2u);
    EXPECT_EQ(before_launch[before_launch.size() - 2], "eval reconnecting notice");
    EXPECT_EQ(replaced_gone_at_launch, std::vector<bool>{true});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(slot_id(backend), launched[0]);
    EXPECT_EQ(log_lines(env.events).back(), "INFO backend restarted successfully");
}

enum class CloseAt { before_restart, during_relaunch, after_relaunch };

struct CloseCase {
    const char* name;
    CloseAt at;
    std::size_t launches;  // backends launched by the supervisor
    std::size_t restarts;  // restarts the supervisor began, the last one finding the shell closing
};

class CloseDuringSupervision : public BackendFixture,
                               public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringSupervision, ClosedBackendIsTheLatestAndNoneIsLaunchedAfter) {
    const CloseCase& c = GetParam();
    os::Child first = spawn_stand_in();
    const long first_id = first.id();
    store(backend, std::move(first));

    std::thread closer;
    if (c.at == CloseAt::before_restart) {
        // The window stays open after the request: the supervisor keeps probing a dead backend.
        terminate_on_close(backend);
    }
    FakeEnv env;
    env.answers =
        std::vector<bool>{true} + failures(5, false) + failures(0, true) + failures(5, false);
    env.then = true;  // would monitor forever if supervision did not end
    env.on_restart = [&] {
        const auto outcome = restart_backend(backend, [&] {
            os::Child child = spawn_stand_in();
            launched.push_back(child.id());
            if (c.at == CloseAt::during_relaunch) {
                closer = std::thread([&] { terminate_on_close(backend); });
            }
            return child;
        });
        if (closer.joinable()) {
            closer.join();
        }
        if (c.at == CloseAt::after_relaunch && outcome == RestartOutcome::relaunched) {
            terminate_on_close(backend);
        }
        return outcome;
    };

    EXPECT_TRUE(run_until_end(env)) << "supervision ends at the restart after the close request";

    EXPECT_EQ(launched.size(), c.launches);
    EXPECT_EQ(count(env.events, Event::Kind::restart), c.restarts);
    EXPECT_EQ(trace(env.events).back(), "restart") << "nothing is written or logged after it";
    // The close request ended the backend that was running at that moment.
    EXPECT_TRUE(killed(launched.empty() ? first_id : launched.back()));
    EXPECT_EQ(slot_id(backend), std::nullopt);
    EXPECT_FALSE(backend.abandoned());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseDuringSupervision,
    ::testing::Values(CloseCase{"before_restart", CloseAt::before_restart, 0, 1},
                      CloseCase{"during_relaunch", CloseAt::during_relaunch, 1, 2},
                      CloseCase{"after_relaunch", CloseAt::after_relaunch, 1, 2}),
    [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

TEST_F(SupervisedRestart, FailedRelaunchEndsTheThreadAndLeavesTheSlotEmpty) {
    os::Child first = spawn_stand_in();
    const long first_id = first.id();
    store(backend, std::move(first));

    FakeEnv env;
    env.answers = std::vector<bool>{true} + failures(5, false);
    env.then = true;
    env.on_restart = [&] {
        return restart_backend(backend, []() -> os::Child {
            throw FatalError(
                "failed to start backend at \"/missing/corvessa-backend\": "
                "No such file or directory (os error 2)");
        });
    };

    ::testing::internal::CaptureStderr();
    run_supervisor(env);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err,
              "failed to start backend at \"/missing/corvessa-backend\": No such file or "
              "directory (os error 2)\n");
    EXPECT_TRUE(backend.abandoned());
    EXPECT_EQ(slot_id(backend), std::nullopt);
    EXPECT_TRUE(ended_and_reaped(first_id));
    // No record of the supervisor's own after the restart began; the notice stays.
    EXPECT_EQ(log_lines(env.events).back(),
              "ERROR backend unresponsive after 5 checks; restarting backend process");
    const Lines all = trace(env.events);
    EXPECT_EQ(all.back(), "restart");
    EXPECT_EQ(all[all.size() - 2], "eval reconnecting notice");
}

}  // namespace
}  // namespace corvessa::testing
