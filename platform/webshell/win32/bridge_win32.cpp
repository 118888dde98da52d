#include "bridge_win32.hpp"

#include <memory>
#include <optional>
#include <string>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "os/win32/wide.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/page_calls/page_call_reply.hpp"
#include "webshell/window_call_context.hpp"
#include "window_facts_win32.hpp"

namespace webshell::win32 {

namespace {

// The live application and window, read on the UI thread while one call is answered.
class LiveCallContext final : public WindowCallContext {
  public:
    LiveCallContext(const WindowState& core, const NativeWindowWin32& native)
        : WindowCallContext(core), native_(native) {}

    WindowFacts window() const override {
        std::optional<RECT> bounds;
        if (RECT area{}; native_.controller && SUCCEEDED(native_.controller->get_Bounds(&area))) {
            bounds = area;
        }
        return window_facts_of(native_.window, bounds);
    }

  private:
    const NativeWindowWin32& native_;
};

HRESULT answer_page_message(NativeWindowWin32& native,
                            ICoreWebView2WebMessageReceivedEventArgs& args) {
    const std::string source = read_string([&](LPWSTR* text) { return args.get_Source(text); });
    const std::string json =
        read_string([&](LPWSTR* text) { return args.get_WebMessageAsJson(text); });
    const auto core = native.core.lock();
    if (!core || !native.webview || !native.config) {
        return S_OK;
    }
    // The origin is the engine's report of the sending page; nothing the page sends has a say in
    // it. One webview per window, labelled like it.
    const CallSite site{core->label, core->label,
                        origin_of_page(native.config->page_names.app_scheme,
                                       native.address.from_engine_url(source))};
    const LiveCallContext context(*core, native);
    const std::string reply = answer_posted_call(native.config->permissions, json, site, context);
    native.webview->PostWebMessageAsJson(os::win32::to_wide(reply).c_str());
    return S_OK;
}

}  // namespace

os::Result<void> connect_bridge(NativeWindowWin32& native) {
    auto message_received =
        make_callback<ICoreWebView2WebMessageReceivedEventHandler,
                      IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>(
            [&native](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                return answer_page_message(native, *args);
            });
    EventRegistrationToken token{};
    if (FAILED(native.webview->add_WebMessageReceived(message_received.Get(), &token))) {
        return os::Failure{"the page-call bridge cannot be connected"};
    }
    return {};
}

}  // namespace webshell::win32
