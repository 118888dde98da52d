// What page calls read of a Win32 window: sizes and positions in physical pixels, its states and
// styles, its title, where the webview sits.

#include <gtest/gtest.h>

#include <optional>

#include "webshell/win32/handles_win32.hpp"
#include "webshell/win32/window_facts_win32.hpp"

namespace webshell::win32 {
namespace {

constexpr wchar_t CLASS_NAME[] = L"WindowFactsTest";

WindowHandle make_window(DWORD style, DWORD ex_style, const wchar_t* title) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = CLASS_NAME;
    RegisterClassExW(&window_class);  // fails harmlessly once registered
    return WindowHandle{CreateWindowExW(ex_style, CLASS_NAME, title, style, 40, 30, 500, 400,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)};
}

TEST(WindowFacts, AFramedWindowAsTheSystemReportsIt) {
    const WindowHandle window = make_window(WS_OVERLAPPEDWINDOW, 0, L"Corvessa \u00e9\u20ac");
    ASSERT_TRUE(window);
    const RECT webview{0, 0, 300, 200};
    const WindowFacts facts = window_facts_of(window.get(), webview);

    RECT client{};
    GetClientRect(window.get(), &client);
    RECT frame{};
    GetWindowRect(window.get(), &frame);
    POINT origin{0, 0};
    ClientToScreen(window.get(), &origin);
    EXPECT_EQ(facts.inner_size.width, client.right);
    EXPECT_EQ(facts.inner_size.height, client.bottom);
    EXPECT_EQ(facts.inner_position.x, origin.x);
    EXPECT_EQ(facts.inner_position.y, origin.y);
    EXPECT_EQ(facts.outer_position.x, frame.left);
    EXPECT_EQ(facts.outer_position.y, frame.top);
    EXPECT_EQ(facts.outer_size.width, 500);
    EXPECT_EQ(facts.outer_size.height, 400);
    // The frame and title bar lie around the client area.
    EXPECT_LT(facts.inner_size.width, facts.outer_size.width);
    EXPECT_LT(facts.inner_size.height, facts.outer_size.height);
    EXPECT_DOUBLE_EQ(facts.scale_factor, GetDpiForWindow(window.get()) / 96.0);

    EXPECT_EQ(facts.title, "Corvessa \xc3\xa9\xe2\x82\xac");
    EXPECT_TRUE(facts.decorated);
    EXPECT_TRUE(facts.resizable);
    EXPECT_TRUE(facts.closable);
    EXPECT_TRUE(facts.enabled);
    EXPECT_FALSE(facts.visible);  // never shown
    EXPECT_FALSE(facts.maximized);
    EXPECT_FALSE(facts.minimized);
    EXPECT_FALSE(facts.fullscreen);
    EXPECT_FALSE(facts.always_on_top);
    EXPECT_EQ(facts.webview_position.x, 0);
    EXPECT_EQ(facts.webview_size.width, 300);
    EXPECT_EQ(facts.webview_size.height, 200);

    ShowWindow(window.get(), SW_SHOWNORMAL);
    EnableWindow(window.get(), FALSE);
    const WindowFacts shown = window_facts_of(window.get(), std::nullopt);
    EXPECT_TRUE(shown.visible);
    EXPECT_FALSE(shown.enabled);
    // No webview yet: it has no place.
    EXPECT_EQ(shown.webview_size.width, 0);
    EXPECT_EQ(shown.webview_size.height, 0);
}

TEST(WindowFacts, AFramelessTopmostWindowWithoutATitle) {
    const WindowHandle window = make_window(WS_POPUP, WS_EX_TOPMOST, L"");
    ASSERT_TRUE(window);
    const WindowFacts facts = window_facts_of(window.get(), std::nullopt);
    EXPECT_EQ(facts.title, "");
    EXPECT_FALSE(facts.decorated);
    EXPECT_FALSE(facts.resizable);
    EXPECT_FALSE(facts.closable);
    EXPECT_TRUE(facts.always_on_top);
    // Without a frame the window is its client area.
    EXPECT_EQ(facts.inner_size.width, facts.outer_size.width);
    EXPECT_EQ(facts.inner_position.x, facts.outer_position.x);
}

TEST(WindowFacts, AWindowThatIsGoneHasNoFacts) {
    HWND gone = nullptr;
    {
        const WindowHandle window = make_window(WS_OVERLAPPEDWINDOW, 0, L"gone");
        gone = window.get();
    }
    const WindowFacts facts = window_facts_of(gone, std::nullopt);
    EXPECT_EQ(facts.title, "");
    EXPECT_EQ(facts.outer_size.width, 0);
    EXPECT_FALSE(facts.visible);
}

}  // namespace
}  // namespace webshell::win32
