#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "dpi_win32.hpp"
#include "end_requests_win32.hpp"
#include "engine_win32.hpp"
#include "handles_win32.hpp"
#include "native_window_win32.hpp"
#include "platform_log_win32.hpp"
#include "ui_dispatch_win32.hpp"
#include "webshell/engine.hpp"
#include "webview_data_dir.hpp"
#include "webview_environment.hpp"
#include "window_icon_win32.hpp"

namespace webshell::win32 {

namespace {

// Win32 windows hosting WebView2: the UI thread is the thread that opened the display; its
// message loop runs the windows, the webviews' callbacks and the tasks handed over through the
// dispatcher's message-only window.
class Win32Engine final : public engine::Engine {
  public:
    explicit Win32Engine(EnvironmentFactory factory) : factory_(std::move(factory)) {}

    os::Result<void> open_display() override {
        ui_thread_ = GetCurrentThreadId();
        // Sharp at every scale: the windows size themselves by their monitor's DPI and follow
        // it when moved. Set here rather than in the manifest, which declares only the
        // common controls; it fails harmlessly when the process is already aware.
        become_dpi_aware();
        // WebView2 needs a single-threaded apartment on the thread that creates and uses it.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(com)) {
            return os::Failure{"the UI thread cannot use COM"};
        }
        com_initialised_ = true;
        auto dispatcher = UiDispatcher::create([this](const char* what) {
            report_failure(std::string("a task on the UI thread failed: ") + what);
        });
        if (!dispatcher) {
            return dispatcher.error();
        }
        const std::lock_guard lock(dispatcher_mutex_);
        dispatcher_ = std::move(dispatcher.value());
        return {};
    }

    os::Result<void> start(std::shared_ptr<const Config> config) override {
        resources_.config = config;
        resources_.environment_factory = factory_;
        resources_.downloads = std::make_shared<Downloads>();
        resources_.post = [this](std::function<void()> task) { post(std::move(task)); };
        resources_.end_requests = end_requests_;
        auto data_dir = webview_data_dir(config->identity.identifier);
        if (!data_dir) {
            return data_dir.error();
        }
        resources_.user_data_dir = data_dir.value().wstring();
        if (!config->default_window_icon.rgba.empty()) {
            auto icon = icon_from_pixels(config->default_window_icon);
            if (icon) {
                icon_ = std::move(icon.value());
                resources_.icon = icon_.get();
            } else {
                report_failure("the default window icon cannot be used; windows get none: " +
                               icon.error().text);
            }
        }
        return {};
    }

    void run() override {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void quit() override { PostQuitMessage(0); }

    void stop() noexcept override {
        std::shared_ptr<UiDispatcher> dispatcher;
        {
            const std::lock_guard lock(dispatcher_mutex_);
            dispatcher = std::move(dispatcher_);
        }
        if (dispatcher) {
            dispatcher->close();
        }
        end_requests_->stop();
        resources_ = WindowResources{};
        icon_.reset();
        if (com_initialised_) {
            CoUninitialize();
            com_initialised_ = false;
        }
    }

    void post(std::function<void()> task) override {
        std::shared_ptr<UiDispatcher> dispatcher;
        {
            const std::lock_guard lock(dispatcher_mutex_);
            dispatcher = dispatcher_;
        }
        // Before the display is open or after the run, the task is released unrun.
        if (dispatcher) {
            dispatcher->post(std::move(task));
        }
    }

    bool on_ui_thread() const noexcept override {
        return ui_thread_ != 0 && GetCurrentThreadId() == ui_thread_;
    }

    os::Result<std::unique_ptr<engine::NativeWindow>> create_window(
        const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings) override {
        auto native = NativeWindowWin32::create(core, settings, resources_);
        if (!native) {
            return native.error();
        }
        return std::unique_ptr<engine::NativeWindow>(std::move(native.value()));
    }

    // The end of the session reaches the program as WM_ENDSESSION to its top-level windows; the
    // windows hand it on (window_events_win32.cpp).
    void watch_end_requests(std::function<void(std::string_view why)> on_request) override {
        end_requests_->watch(std::move(on_request));
    }

    void report_failure(std::string_view message) noexcept override {
        platform_log(PlatformLogLevel::error, message);
    }

  private:
    EnvironmentFactory factory_;
    std::atomic<DWORD> ui_thread_{0};  // set once the display is open
    bool com_initialised_ = false;
    std::mutex dispatcher_mutex_;
    std::shared_ptr<UiDispatcher> dispatcher_;  // guarded by dispatcher_mutex_
    WindowResources resources_;                 // UI thread
    IconHandle icon_;                           // UI thread
    // Shared with the windows, which hear the end of the session. UI thread.
    const std::shared_ptr<EndRequests> end_requests_ = std::make_shared<EndRequests>();
};

}  // namespace

std::shared_ptr<engine::Engine> make_win32_engine(EnvironmentFactory factory) {
    return std::make_shared<Win32Engine>(std::move(factory));
}

}  // namespace webshell::win32

namespace webshell::engine {

std::shared_ptr<Engine> make_default_engine() {
    return win32::make_win32_engine(win32::loader_environment_factory());
}

}  // namespace webshell::engine
