#pragma once

// An engine without a display for tests of the engine-neutral shell: its event loop runs posted
// tasks on the thread that opened it, its windows record the requests they are given, and its
// failures can be chosen.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "webshell/engine.hpp"

namespace webshell::testing {

// One request a fake window was given: "eval <script>", "navigate <url>", "reload",
// "renew webview", "present", "close", "destroy".
struct FakeRequest {
    std::string window;
    std::string request;
    bool on_ui_thread = false;
    friend bool operator==(const FakeRequest&, const FakeRequest&) = default;
};

// Shared by the builder's handles; `post` from any thread, the rest from the test's thread
// before and after the run, or on the UI thread during it.
class FakeEngine final : public engine::Engine {
  public:
    // Failures to return from open_display, start and create_window.
    std::optional<os::Error> display_failure;
    std::optional<os::Error> start_failure;
    std::optional<os::Error> window_failure;
    // A failure to return from each window's renew_webview.
    std::optional<os::Error> renew_failure;

    // What the engine saw.
    std::vector<std::string> calls;                // "open_display", "start", "run", "stop"
    std::shared_ptr<const Config> started_with;    // what start() was given
    std::vector<engine::WindowSettings> settings;  // of each window created
    std::vector<FakeRequest> requests() const;
    std::vector<std::string> failures() const;  // reported through report_failure
    std::size_t tasks_left() const;             // posted and never run

    os::Result<void> open_display() override;
    os::Result<void> start(std::shared_ptr<const Config> config) override;
    void run() override;
    void quit() override;
    void stop() noexcept override;
    void post(std::function<void()> task) override;
    bool on_ui_thread() const noexcept override;
    os::Result<std::unique_ptr<engine::NativeWindow>> create_window(
        const std::shared_ptr<WindowState>& window,
        const engine::WindowSettings& settings) override;
    void watch_end_requests(std::function<void(std::string_view why)> on_request) override;
    void report_failure(std::string_view message) noexcept override;

    void record(FakeRequest request);
    // Posts a polite end request named `why`, as the system's signal would arrive. Any thread.
    void request_end(std::string why);

  private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    std::vector<FakeRequest> requests_;
    std::vector<std::string> failures_;
    std::atomic<std::thread::id> ui_thread_{};
    bool quit_ = false;                                  // UI thread only
    std::function<void(std::string_view)> end_request_;  // set before the run
};

}  // namespace webshell::testing
