#include "webview_settings_win32.hpp"

#include <string>
#include <string_view>

#include "com_callback.hpp"
#include "later_interface_win32.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

namespace {

// Calls `turn_off` with the settings' later interface `Later` where the runtime has it;
// otherwise says which features stay on.
template <class Later, class TurnOff>
void with_later_settings(ICoreWebView2Settings& settings, const IID& id,
                         std::string_view interface_name, std::string_view features,
                         TurnOff turn_off) {
    if (const auto later = later_interface<Later>(settings, id, interface_name,
                                                  "turn off " + std::string(features))) {
        turn_off(*later.Get());
    }
}

}  // namespace

void turn_off_browser_features(ICoreWebView2& webview) {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(webview.get_Settings(&settings)) || !settings) {
        platform_log(PlatformLogLevel::warn,
                     "the webview's settings cannot be read: its browser features stay on");
        return;
    }
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);

    // With these keys off, the runtime still lets through the keys that move the caret and edit
    // (Home, End, Page Up/Down, Ctrl+X/C/V, Ctrl+A, Ctrl+Z): the page's fields keep working.
    with_later_settings<ICoreWebView2Settings3>(
        *settings.Get(), IID_ICoreWebView2Settings3, "ICoreWebView2Settings3", "the browser's keys",
        [](ICoreWebView2Settings3& later) { later.put_AreBrowserAcceleratorKeysEnabled(FALSE); });
    with_later_settings<ICoreWebView2Settings4>(
        *settings.Get(), IID_ICoreWebView2Settings4, "ICoreWebView2Settings4",
        "autofill and password saving", [](ICoreWebView2Settings4& later) {
            later.put_IsGeneralAutofillEnabled(FALSE);
            later.put_IsPasswordAutosaveEnabled(FALSE);
        });
    with_later_settings<ICoreWebView2Settings5>(
        *settings.Get(), IID_ICoreWebView2Settings5, "ICoreWebView2Settings5", "pinch zoom",
        [](ICoreWebView2Settings5& later) { later.put_IsPinchZoomEnabled(FALSE); });
    with_later_settings<ICoreWebView2Settings6>(
        *settings.Get(), IID_ICoreWebView2Settings6, "ICoreWebView2Settings6", "swipe navigation",
        [](ICoreWebView2Settings6& later) { later.put_IsSwipeNavigationEnabled(FALSE); });
}

}  // namespace webshell::win32
