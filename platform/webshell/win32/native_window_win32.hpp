#pragma once

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <string>

#include "com_callback.hpp"
#include "os/result.hpp"
#include "webshell/config.hpp"
#include "webshell/engine.hpp"
#include "webview_environment.hpp"

namespace webshell::win32 {

// What every window of a run shares: the configuration, the default icon (null when the record
// has none that Windows can use), where and how webviews get their environment.
struct WindowResources {
    std::shared_ptr<const Config> config;
    HICON icon = nullptr;
    std::wstring user_data_dir;
    EnvironmentFactory environment_factory;
};

// A top-level Win32 window hosting one WebView2 controller that fills its client area. Created
// and used on the UI thread only.
class NativeWindowWin32 final : public engine::NativeWindow {
  public:
    // Creates the window and its webview, connects the filter, the app-local origin, the
    // page-call bridge and the window events, starts loading the start page and shows the
    // window. Without a WebView2 Runtime the runtime-missing dialog is shown first. A failure
    // leaves no window behind.
    static os::Result<std::unique_ptr<NativeWindowWin32>> create(
        const std::shared_ptr<WindowState>& window, const engine::WindowSettings& settings,
        const WindowResources& resources);

    void eval(const std::string& script) override;
    void navigate(const std::string& url) override;
    void request_close() override;
    void destroy() override;

    ~NativeWindowWin32() override;

    struct Parts;
    explicit NativeWindowWin32(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace webshell::win32
