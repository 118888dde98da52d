/*
 * Replaces a native engine with a task queue and a log. post() adds tasks to a deque, and run()
 * takes them off one at a time until one of them calls quit(). Windows from create_window() write
 * their requests back through record(). One mutex guards the queue, the requests and the reported
 * failures, while public fields such as calls and settings have no lock. open_display() has to run
 * first, on the thread that will count as the UI thread.
 */
#include "fake_engine.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "webshell/app_state.hpp"

namespace webshell::testing {

namespace {

class FakeWindow final : public engine::NativeWindow {
  public:
    FakeWindow(FakeEngine& engine, WindowState& core) : engine_(engine), core_(core) {}

    void eval(const std::string& script) override { note("eval " + script); }
    void navigate(const std::string& url) override { note("navigate " + url); }
    void reload() override { note("reload"); }
    os::Result<void> renew_webview() override {
        note("renew webview");
        // The request is noted before this check, so a renewal that fails still shows up in
        // requests().
        if (engine_.renew_failure) {
            return *engine_.renew_failure;
        }
        return {};
    }
    void request_close() override {
        note("close");
        engine::window_event(core_, window_event::CloseRequested{});
        tear_down();
    }
    void present() override { note("present"); }
    void destroy() override {
        note("destroy");
        tear_down();
    }

  private:
    void note(std::string request) {
        engine_.record({core_.label, std::move(request), engine_.on_ui_thread()});
    }
    void tear_down() {
        // The flag is set before the core is told, so close followed by destroy records both
        // requests but reports the window destroyed once, even if destroy() is called from within
        // that report.
        if (!gone_) {
            gone_ = true;
            engine::window_destroyed(core_);
        }
    }

    FakeEngine& engine_;
    WindowState& core_;
    bool gone_ = false;
};

}  // namespace

std::vector<FakeRequest> FakeEngine::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeEngine::failures() const {
    const std::lock_guard lock(mutex_);
    return failures_;
}

std::size_t FakeEngine::tasks_left() const {
    const std::lock_guard lock(mutex_);
    return tasks_.size();
}

void FakeEngine::record(FakeRequest request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

os::Result<void> FakeEngine::open_display() {
    calls.emplace_back("open_display");
    // Set before the failure check, so on_ui_thread() holds on this thread even when opening the
    // display fails.
    ui_thread_ = std::this_thread::get_id();
    if (display_failure) {
        return *display_failure;
    }
    return {};
}

os::Result<void> FakeEngine::start(std::shared_ptr<const Config> config) {
    calls.emplace_back("start");
    started_with = std::move(config);
    if (start_failure) {
        return *start_failure;
    }
    return {};
}

void FakeEngine::run() {
    calls.emplace_back("run");
    quit_ = false;
    // Checked only between tasks: the task that calls quit() runs to its end, and those still
    // queued stay there for tasks_left() to count.
    while (!quit_) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return !tasks_.empty(); });
            // Taken out under the lock but run after it is released, because a task may itself
            // call post() or record(), which lock the same non-recursive mutex.
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            // A task that throws a standard exception is logged in failures() and the loop goes on
            // with the next one.
            report_failure(std::string("a task on the UI thread failed: ") + error.what());
        }
    }
}

void FakeEngine::quit() {
    quit_ = true;
}

void FakeEngine::stop() noexcept {
    calls.emplace_back("stop");
}

void FakeEngine::post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

bool FakeEngine::on_ui_thread() const noexcept {
    // Before open_display() the stored id is the default one, which equals no running thread's id,
    // so this is false everywhere.
    return ui_thread_.load() == std::this_thread::get_id();
}

os::Result<std::unique_ptr<engine::NativeWindow>> FakeEngine::create_window(
    const std::shared_ptr<WindowState>& window, const engine::WindowSettings& window_settings) {
    // Checked before anything is recorded, so settings lists no window whose creation was refused.
    if (window_failure) {
        return *window_failure;
    }
    settings.push_back(window_settings);
    auto native = std::make_unique<FakeWindow>(*this, *window);
    // The start page loads at once, as far as the loop goes: like an engine, the fake reports it
    // loaded once the window exists.
    post([weak = std::weak_ptr<WindowState>(window)] {
        // The queued task holds only a weak reference: a window released before its turn gets no
        // load report and is not kept alive by the queue.
        if (const auto state = weak.lock()) {
            engine::page_loaded(*state);
        }
    });
    return std::unique_ptr<engine::NativeWindow>(std::move(native));
}

void FakeEngine::watch_end_requests(std::function<void(std::string_view why)> on_request) {
    end_request_ = std::move(on_request);
}

void FakeEngine::request_end(std::string why) {
    post([this, why = std::move(why)] {
        // Looked up when the task runs, not when it is posted; with no watcher set, the request is
        // dropped.
        if (end_request_) {
            end_request_(why);
        }
    });
}

void FakeEngine::report_failure(std::string_view message) noexcept {
    const std::lock_guard lock(mutex_);
    failures_.emplace_back(message);
}

}  // namespace webshell::testing
