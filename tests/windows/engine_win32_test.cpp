// The Win32 engine on a real message loop, with stand-in webview environments: where the
// WebView2 Runtime is missing the dialog comes first and the window build fails with it; any
// other failure fails the build with its reason and shows nothing.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/top_level_windows_win32.hpp"
#include "webshell/app.hpp"
#include "webshell/engine.hpp"
#include "webshell/win32/engine_win32.hpp"
#include "webshell/window.hpp"

namespace webshell::win32 {
namespace {

using namespace std::chrono_literals;
using CompletedHandler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// A visible top-level window of this process titled "Error", or null.
HWND error_dialog() {
    for (const HWND window : test_support::top_level_windows_of(GetCurrentProcessId())) {
        if (test_support::window_title(window) == L"Error" && IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

// Closes the first "Error" dialog that appears, as a user pressing its OK button would.
class DialogCloser {
  public:
    DialogCloser()
        : thread_([this] {
              for (int i = 0; i < 1500 && !stop_; ++i) {
                  if (const HWND dialog = error_dialog()) {
                      closed_ = true;
                      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    ~DialogCloser() {
        stop_ = true;
        thread_.join();
    }
    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;
    bool closed() const { return closed_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::thread thread_;
};

// Runs an application whose setup hook builds one window on `engine`; the build's result.
os::Result<void> run_with_window(const std::shared_ptr<engine::Engine>& engine,
                                 std::optional<os::Error>& build_error) {
    auto builder = engine::builder_on(engine);
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"})
                          .title("Corvessa")
                          .inner_size(1280, 800)
                          .min_inner_size(960, 600)
                          .build();
        if (!window) {
            build_error = window.error();
            return window.error();
        }
        return {};
    });
    Config config;
    config.identity.identifier = "com.corvessa.test";
    config.page_names = PageNames{"corvessa", "corvessa"};
    return std::move(builder).run(std::move(config));
}

TEST(Win32Engine, WithoutARuntimeTheDialogComesFirstThenTheWindowBuildFails) {
    struct Case {
        const char* what;
        bool completes_later;  // the failure arrives through the completion handler
    };
    for (const Case c : {Case{"at once", false}, Case{"through the completion", true}}) {
        std::shared_ptr<engine::Engine> engine;
        int calls = 0;
        engine = make_win32_engine(
            [&](const std::wstring& user_data_dir, CompletedHandler* completed) -> HRESULT {
                ++calls;
                EXPECT_NE(user_data_dir.find(L"com.corvessa.test"), std::wstring::npos);
                if (!c.completes_later) {
                    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
                }
                completed->AddRef();
                engine->post([completed] {
                    completed->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
                    completed->Release();
                });
                return S_OK;
            });
        std::optional<os::Error> build_error;
        std::optional<os::Result<void>> result;
        {
            const DialogCloser user;
            result = run_with_window(engine, build_error);
            EXPECT_TRUE(user.closed()) << c.what;
        }
        EXPECT_EQ(calls, 1) << c.what;
        ASSERT_TRUE(build_error.has_value()) << c.what;
        EXPECT_EQ(build_error->text, "the WebView2 Runtime was not found") << c.what;
        ASSERT_FALSE(result->ok()) << c.what;
        EXPECT_EQ(FindWindowW(L"CorvessaWindow", nullptr), nullptr) << c.what;
    }
}

TEST(Win32Engine, OtherEnvironmentFailuresFailTheBuildWithTheirReasonAndShowNothing) {
    // A modal dialog would keep run() from returning: that it returns shows there was none.
    auto engine = make_win32_engine(
        [](const std::wstring&, CompletedHandler*) -> HRESULT { return E_ACCESSDENIED; });
    std::optional<os::Error> build_error;
    const auto result = run_with_window(engine, build_error);
    ASSERT_TRUE(build_error.has_value());
    EXPECT_EQ(build_error->code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(build_error->text.rfind("the WebView2 environment could not be created: ", 0), 0u)
        << build_error->text;
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(error_dialog(), nullptr);
    EXPECT_EQ(FindWindowW(L"CorvessaWindow", nullptr), nullptr);
}

TEST(Win32Engine, ATaskPostedAfterTheRunIsReleasedUnrun) {
    auto engine = make_win32_engine({});
    auto builder = engine::builder_on(engine);
    builder.setup([](App&) -> os::Result<void> { return {}; });  // no window: the loop ends
    Config config;
    config.page_names = PageNames{"corvessa", "corvessa"};
    const auto result = std::move(builder).run(std::move(config));
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text);

    auto witness = std::make_shared<int>(0);
    bool ran = false;
    std::thread([&] { engine->post([&ran, witness] { ran = true; }); }).join();
    EXPECT_EQ(witness.use_count(), 1);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace webshell::win32
