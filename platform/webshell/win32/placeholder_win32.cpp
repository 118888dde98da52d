#include "placeholder_win32.hpp"

#include <cstdint>

#include "com_callback.hpp"

namespace webshell::win32 {

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;

// Sets the colour the webview shows wherever its page has not painted. False when the runtime
// is too old to take one.
bool set_default_background(ICoreWebView2Controller& controller, std::uint32_t rgb) {
    ComPtr<ICoreWebView2Controller2> controller2;
    if (FAILED(controller.QueryInterface(IID_ICoreWebView2Controller2, &controller2)) ||
        !controller2) {
        return false;
    }
    const COREWEBVIEW2_COLOR color{255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                   static_cast<BYTE>(rgb)};
    return SUCCEEDED(controller2->put_DefaultBackgroundColor(color));
}

}  // namespace

bool show_placeholder(ICoreWebView2Controller& controller, const Placeholder& look) {
    return set_default_background(controller, look.background);
}

os::Result<void> remove_placeholder_when_loaded(NativeWindowWin32& native) {
    auto navigation_completed =
        make_callback<ICoreWebView2NavigationCompletedEventHandler,
                      IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationCompletedEventArgs*>(
            [&native](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
                if (native.placeholder_shown && native.controller) {
                    native.placeholder_shown = false;
                    set_default_background(*native.controller.Get(), WHITE);
                }
                return S_OK;
            });
    EventRegistrationToken token{};
    if (FAILED(native.webview->add_NavigationCompleted(navigation_completed.Get(), &token))) {
        return os::Failure{"the end of the first page load cannot be watched"};
    }
    return {};
}

}  // namespace webshell::win32
