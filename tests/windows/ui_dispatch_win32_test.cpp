// The hand-off to the UI thread: tasks from any thread run on the UI thread in order; once the
// dispatcher is closed, posting fails cleanly and queued tasks are released without running.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "webshell/win32/ui_dispatch_win32.hpp"

namespace webshell::win32 {
namespace {

using namespace std::chrono_literals;

// Runs the calling thread's message loop until `done` says so or WM_QUIT arrives.
void pump_until(const std::function<bool()>& done) {
    MSG message;
    while (!done() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::shared_ptr<UiDispatcher> make_dispatcher(UiDispatcher::TaskErrorHandler on_error = {}) {
    auto created = UiDispatcher::create(std::move(on_error));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().text);
    return created.ok() ? created.value() : nullptr;
}

TEST(UiDispatch, RunsTasksFromOtherThreadsOnTheUiThreadInOrder) {
    const auto ui_thread = std::this_thread::get_id();
    auto dispatcher = make_dispatcher();
    ASSERT_TRUE(dispatcher);

    std::vector<int> order;  // UI thread only
    bool all_on_ui = true;
    std::thread poster([&] {
        for (int i = 0; i < 500; ++i) {
            EXPECT_TRUE(dispatcher->post([&, i] {
                all_on_ui = all_on_ui && std::this_thread::get_id() == ui_thread;
                order.push_back(i);
            }));
        }
    });
    pump_until([&] { return order.size() == 500; });
    poster.join();

    std::vector<int> expected(500);
    for (int i = 0; i < 500; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(all_on_ui);
}

TEST(UiDispatch, NeverRunsATaskOnThePostingThreadEvenTheUiThread) {
    auto dispatcher = make_dispatcher();
    ASSERT_TRUE(dispatcher);
    bool ran = false;
    ASSERT_TRUE(dispatcher->post([&] { ran = true; }));
    EXPECT_FALSE(ran);
    pump_until([&] { return ran; });
    EXPECT_TRUE(ran);
}

TEST(UiDispatch, PostingFailsOnceClosedAndQueuedTasksAreReleasedUnrun) {
    auto dispatcher = make_dispatcher();
    ASSERT_TRUE(dispatcher);
    auto witness = std::make_shared<int>(0);
    bool ran = false;
    ASSERT_TRUE(dispatcher->post([&ran, witness] { ran = true; }));
    EXPECT_EQ(witness.use_count(), 2);

    dispatcher->close();
    EXPECT_TRUE(dispatcher->is_closed());
    EXPECT_EQ(witness.use_count(), 1);  // released with the queue
    EXPECT_FALSE(dispatcher->post([&ran, witness] { ran = true; }));
    EXPECT_EQ(witness.use_count(), 1);  // a refused task is released at once

    // Nothing of the dispatcher is left in the thread's queue.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    EXPECT_FALSE(ran);
    dispatcher->close();  // a second close does nothing
}

TEST(UiDispatch, ThreadsPostingWhileItClosesEitherRunOrAreRefused) {
    auto dispatcher = make_dispatcher();
    ASSERT_TRUE(dispatcher);
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::atomic<int> ran{0};
    std::atomic<bool> posting{true};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (posting) {
                if (dispatcher->post([&] { ++ran; })) {
                    ++accepted;
                } else {
                    ++refused;
                }
                std::this_thread::yield();
            }
        });
    }
    pump_until([&] { return ran > 1000; });
    dispatcher->close();
    // Keep posting into the closed dispatcher for a while; nothing arrives to pump any more.
    const int refused_at_close = refused;
    while (refused < refused_at_close + 1000) {
        std::this_thread::yield();
    }
    posting = false;
    for (auto& poster : posters) {
        poster.join();
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    EXPECT_GT(refused, 1000);
    EXPECT_LE(ran, accepted);  // accepted tasks still queued at close were released, not run
    const int ran_after = ran;
    EXPECT_FALSE(dispatcher->post([&] { ++ran; }));
    EXPECT_EQ(ran, ran_after);
}

TEST(UiDispatch, ATaskThatThrowsIsReportedAndTheNextOneStillRuns) {
    std::vector<std::string> reports;
    auto dispatcher = make_dispatcher([&](const char* what) { reports.emplace_back(what); });
    ASSERT_TRUE(dispatcher);
    bool next_ran = false;
    ASSERT_TRUE(dispatcher->post([] { throw std::runtime_error("broken task"); }));
    ASSERT_TRUE(dispatcher->post([] { throw 42; }));
    ASSERT_TRUE(dispatcher->post([&] { next_ran = true; }));
    pump_until([&] { return next_ran; });
    EXPECT_EQ(reports, (std::vector<std::string>{"broken task", "unknown exception"}));
}

TEST(UiDispatch, DestroyingTheDispatcherClosesIt) {
    auto witness = std::make_shared<int>(0);
    {
        auto dispatcher = make_dispatcher();
        ASSERT_TRUE(dispatcher);
        ASSERT_TRUE(dispatcher->post([witness] {}));
    }
    EXPECT_EQ(witness.use_count(), 1);
}

}  // namespace
}  // namespace webshell::win32
