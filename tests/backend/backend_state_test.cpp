// BackendProcess, storing a launched backend and the close handler's critical section.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"
#include "backend/terminate_on_close.hpp"
#include "backend_test_support.hpp"

#ifdef _WIN32
#include <stdlib.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#endif

namespace {

using corvessa::BackendProcess;

// A stand-in backend that runs until it is killed (60 s at most).
os::Child start_sleeping_backend() {
#ifdef _WIN32
    // The child inherits this variable and reads its instruction from it, so it has to be set
    // before the spawn. It stays set afterwards, which is why each start in this file sets it
    // anew.
    _putenv_s("CORVESSA_TEST_CHILD", "sleep");
#else
    setenv("CORVESSA_TEST_CHILD", "sleep", 1);
#endif
    auto child = os::spawn_process(backend_test::test_child_path());
    // The fatal assertions of the test framework work only in functions returning void, so a
    // failed start is reported by throwing.
    if (!child) {
        throw std::runtime_error("cannot start the stand-in backend: " +
                                 os::describe(child.error()));
    }
    return std::move(child).value();
}

// Waits for the end of a process that no record owns any more, and tells how it ended: true
// when it was killed (SIGKILL / TerminateProcess with exit code 1).
bool ended_killed(long pid) {
#ifdef _WIN32
    // Waiting needs SYNCHRONIZE, and reading the exit code needs the query right.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid));
    if (process == nullptr) {
        return false;
    }
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code == 1;
#else
    int status = 0;
    // waitpid succeeds only for a child of this process that has not been reaped yet. A true
    // result therefore also shows that nobody collected the process earlier, and a second call for
    // the same pid returns false.
    if (waitpid(static_cast<pid_t>(pid), &status, 0) != static_cast<pid_t>(pid)) {
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
#endif
}

// Waits until a child has ended, leaving it unreaped.
void wait_until_ended(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process != nullptr) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
#else
    siginfo_t info{};
    // WNOWAIT leaves the ended child as a zombie. Its pid stays reserved, and a later ended_killed
    // can still collect the status.
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
#endif
}

TEST(BackendProcess, StartsEmptyAndNotClosing) {
    BackendProcess backend;
    auto guard = backend.lock();
    EXPECT_FALSE(guard.slot().has_value());
    EXPECT_FALSE(guard.closing());
    // Called while the guard is still held, so abandoned() must not block on the lock its own
    // thread has.
    EXPECT_FALSE(backend.abandoned());
}

TEST(BackendProcess, AnExceptionThroughAGuardMarksTheLockAbandonedAndReleasesIt) {
    BackendProcess backend;
    { auto guard = backend.lock(); }
    EXPECT_FALSE(backend.abandoned());
    try {
        // This guard is destroyed by the unwinding, which is what tells it apart from the guard
        // above that left its scope normally.
        auto guard = backend.lock();
        throw std::runtime_error("relaunch failed");
    } catch (const std::runtime_error&) {
    }
    // The mark outlives the guard that set it.
    EXPECT_TRUE(backend.abandoned());
    // The lock is free again for the close handler.
    auto guard = backend.lock();
    EXPECT_FALSE(guard.slot().has_value());
}

TEST(BackendProcess, AGuardTakenWhileAnotherExceptionIsInFlightIsNotAbandonedByIt) {
    BackendProcess backend;
    // The destructor runs while "unrelated" is unwinding, so one exception is in flight both when
    // its guard is made and when it is destroyed. A guard that only asked whether any exception
    // was active would set the mark wrongly; only one that appeared during its lifetime counts.
    struct TakesLockInDestructor {
        BackendProcess& backend;
        ~TakesLockInDestructor() { auto guard = backend.lock(); }
    };
    try {
        // Declared inside the try block, so it is destroyed before the handler is entered.
        TakesLockInDestructor taker{backend};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(backend.abandoned());
}

TEST(TerminateOnClose, AnEmptySlotOnlyMarksClosing) {
    BackendProcess backend;
    corvessa::terminate_on_close(backend);
    auto guard = backend.lock();
    EXPECT_FALSE(guard.slot().has_value());
    EXPECT_TRUE(guard.closing());
}

TEST(TerminateOnClose, KillsTheRunningBackendWithoutWaitingAndEmptiesTheSlot) {
    BackendProcess backend;
    os::Child child = start_sleeping_backend();
    // Read before the child is moved into the record, because the test needs the pid after the
    // slot has been emptied.
    const long pid = child.id();
    corvessa::store_backend(backend, std::move(child));
    corvessa::terminate_on_close(backend);
    {
        auto guard = backend.lock();
        EXPECT_FALSE(guard.slot().has_value());
        EXPECT_TRUE(guard.closing());
    }
    // The handler did not reap the process, so its end can still be observed here.
    EXPECT_TRUE(ended_killed(pid));
}

TEST(TerminateOnClose, ABackendThatEndedByItselfIsNoError) {
    BackendProcess backend;
#ifdef _WIN32
    _putenv_s("CORVESSA_TEST_CHILD", "exit:4");
#else
    setenv("CORVESSA_TEST_CHILD", "exit:4", 1);
#endif
    auto spawned = os::spawn_process(backend_test::test_child_path());
    ASSERT_TRUE(spawned.ok());
    const long pid = spawned.value().id();
    corvessa::store_backend(backend, std::move(spawned).value());
    // Makes sure the close meets a process that has already ended. Without the wait the child
    // might still be running and be killed, and the check for a normal exit would fail by chance.
    wait_until_ended(pid);
    EXPECT_NO_THROW(corvessa::terminate_on_close(backend));
    // The child left with code 4, which is neither death by SIGKILL nor exit code 1.
    EXPECT_FALSE(ended_killed(pid));
    auto guard = backend.lock();
    EXPECT_FALSE(guard.slot().has_value());
}

TEST(TerminateOnClose, ACloseDuringARestartKillsTheBackendTheRestartLaunched) {
    BackendProcess backend;
    std::promise<void> locked;
    // Written by the restart thread and read only after join(), so it needs no synchronisation of
    // its own.
    long launched_pid = 0;
    // The supervisor's restart: it holds the lock from the take to the store.
    std::thread restart([&] {
        auto guard = backend.lock();
        // Signals only once the lock is held. The close below therefore cannot get in before the
        // new child is stored, whatever the timing.
        locked.set_value();
        // Gives the close time to arrive and block on the lock. The result does not depend on the
        // length of the pause, since a later close would find the child in the slot too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        os::Child fresh = start_sleeping_backend();
        launched_pid = fresh.id();
        guard.slot() = std::move(fresh);
    });
    locked.get_future().wait();
    corvessa::terminate_on_close(backend);  // waits for the restart's lock
    restart.join();
    auto guard = backend.lock();
    EXPECT_FALSE(guard.slot().has_value());
    EXPECT_TRUE(ended_killed(launched_pid));
}

TEST(StoreBackend, PutsTheChildIntoTheSlot) {
    BackendProcess backend;
    os::Child child = start_sleeping_backend();
    const long pid = child.id();
    corvessa::store_backend(backend, std::move(child));
    auto guard = backend.lock();
    ASSERT_TRUE(guard.slot().has_value());
    EXPECT_EQ(guard.slot()->id(), pid);
    // Ends and reaps the child, so that it neither sleeps on after the test nor remains as a
    // zombie.
    ASSERT_TRUE(guard.slot()->terminate().ok());
    EXPECT_TRUE(guard.slot()->wait().ok());
}

TEST(StoreBackend, ABackendLaunchedAfterTheCloseRequestIsKilledAtOnce) {
    BackendProcess backend;
    // Leaves the closing mark set with an empty slot. A child stored afterwards would have no
    // close request left to end it, so store_backend has to kill it itself.
    corvessa::terminate_on_close(backend);
    os::Child child = start_sleeping_backend();
    const long pid = child.id();
    corvessa::store_backend(backend, std::move(child));
    {
        auto guard = backend.lock();
        EXPECT_FALSE(guard.slot().has_value());
    }
    // True only if the process was killed and left unreaped, as with a close that finds a running
    // backend.
    EXPECT_TRUE(ended_killed(pid));
}

}  // namespace
