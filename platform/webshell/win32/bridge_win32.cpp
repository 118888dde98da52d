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

using Parts = NativeWindowWin32::Parts;

// The live application and window, read on the UI thread while one call is answered.
class LiveCallContext final : public WindowCallContext {
  public:
    LiveCallContext(const WindowState& window, const Parts& parts)
        : WindowCallContext(window), parts_(parts) {}

    WindowFacts window() const override {
        std::optional<RECT> bounds;
        if (RECT area{}; parts_.controller && SUCCEEDED(parts_.controller->get_Bounds(&area))) {
            bounds = area;
        }
        return window_facts_of(parts_.window, bounds);
    }

  private:
    const Parts& parts_;
};

HRESULT answer_page_message(Parts& parts, ICoreWebView2WebMessageReceivedEventArgs& args) {
    const std::string source = read_string([&](LPWSTR* text) { return args.get_Source(text); });
    const std::string json =
        read_string([&](LPWSTR* text) { return args.get_WebMessageAsJson(text); });
    const auto state = parts.state.lock();
    if (!state || !parts.webview || !parts.config) {
        return S_OK;
    }
    // The origin is the engine's report of the sending page; nothing the page sends has a say in
    // it. One webview per window, labelled like it.
    const CallSite site{
        state->label, state->label,
        origin_of_page(parts.config->page_names.app_scheme, parts.address.from_engine_url(source))};
    const LiveCallContext context(*state, parts);
    const std::string reply = answer_posted_call(parts.config->permissions, json, site, context);
    parts.webview->PostWebMessageAsJson(os::win32::to_wide(reply).c_str());
    return S_OK;
}

}  // namespace

os::Result<void> connect_bridge(Parts& parts) {
    auto message_received =
        make_callback<ICoreWebView2WebMessageReceivedEventHandler,
                      IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>(
            [&parts](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                return answer_page_message(parts, *args);
            });
    EventRegistrationToken token{};
    if (FAILED(parts.webview->add_WebMessageReceived(message_received.Get(), &token))) {
        return os::Failure{"the page-call bridge cannot be connected"};
    }
    return {};
}

}  // namespace webshell::win32
