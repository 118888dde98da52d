#include "bridge_gtk.hpp"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "native_window_gtk.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"
#include "webshell/page_calls/page_calls.hpp"
#include "webshell/window_call_context.hpp"
#include "window_facts_gtk.hpp"

namespace webshell::gtk {

namespace {

// Where the manager keeps its bridge, so the webview built on it can find it.
constexpr char BRIDGE_KEY[] = "webshell-bridge";

// The bridge of one window. Lives as long as the last of its user content manager and the
// signal connections that point at it; UI thread only.
struct BridgeState {
    BridgeState(std::weak_ptr<WindowState> core_, std::string app_scheme_)
        : core(std::move(core_)), app_scheme(app_scheme_), page(std::move(app_scheme_)) {}

    const std::weak_ptr<WindowState> core;
    const std::string app_scheme;
    CommittedPage page;
};
using BridgeRef = std::shared_ptr<BridgeState>;

// Signal data and object data own one BridgeRef each, released by GLib with the connection.
gpointer share(const BridgeRef& bridge) {
    return std::make_unique<BridgeRef>(bridge).release();
}
void release(gpointer data) {
    std::unique_ptr<BridgeRef>(static_cast<BridgeRef*>(data));
}
void release_closure_data(gpointer data, GClosure* /*closure*/) {
    release(data);
}
BridgeState& bridge_of(gpointer data) {
    return **static_cast<BridgeRef*>(data);
}

// The live application and window, read on the UI thread while one call is answered.
class LiveCallContext final : public WindowCallContext {
  public:
    explicit LiveCallContext(const WindowState& core) : WindowCallContext(core) {}

    WindowFacts window() const override {
        const NativeWindowGtk* native = native_of(window_state());
        return native != nullptr ? window_facts_of(*native) : WindowFacts{};
    }
};

CallAnswer answer(const BridgeState& bridge, JSCValue* message) {
    const std::shared_ptr<WindowState> core = bridge.core.lock();
    if (!core || !core->alive) {
        return Rejected{"the window is gone"};
    }
    const GCharPtr json(jsc_value_to_json(message, 0));
    // One webview per window, labelled like it. The origin is the shell's own judgement of the
    // committed page; nothing the page sends has a say in it.
    const CallSite site{core->label, core->label, bridge.page.origin()};
    const LiveCallContext context(*core);
    return answer_page_call(core->app->config->permissions, json ? json.get() : "", site, context);
}

void send(WebKitScriptMessageReply* reply, JSCValue* message, const CallAnswer& answer) {
    if (const auto* rejected = std::get_if<Rejected>(&answer)) {
        webkit_script_message_reply_return_error_message(reply, rejected->message.c_str());
        return;
    }
    const std::string& json = std::get<Resolved>(answer).json;
    const auto value = adopt(jsc_value_new_from_json(jsc_value_get_context(message), json.c_str()));
    if (!value) {
        webkit_script_message_reply_return_error_message(reply, "the answer could not be sent");
        return;
    }
    webkit_script_message_reply_return_value(reply, value.get());
}

gboolean on_page_call(WebKitUserContentManager* /*manager*/, JSCValue* message,
                      WebKitScriptMessageReply* reply, gpointer data) {
    // Nothing may unwind into the engine; the page learns that its call failed.
    CallAnswer result = Rejected{"the call could not be answered"};
    try {
        result = answer(bridge_of(data), message);
    } catch (const std::exception& error) {
        g_critical("a page call could not be answered: %s", error.what());
    } catch (...) {
        g_critical("a page call could not be answered");
    }
    send(reply, message, result);
    return TRUE;
}

std::string uri_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr ? uri : "";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        bridge_of(data).page.committed(uri_of(view));
    }
}

// Also fires while a navigation is still provisional, with the address being loaded; the
// committed page ignores changes that would take it to another origin.
void on_uri_changed(GObject* view, GParamSpec* /*property*/, gpointer data) {
    bridge_of(data).page.url_changed(uri_of(WEBKIT_WEB_VIEW(view)));
}

// The bridge of the window whose web view is `view`, or null when its user content manager does not
// come from make_bridge.
BridgeRef* bridge_in(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    return static_cast<BridgeRef*>(g_object_get_data(G_OBJECT(manager), BRIDGE_KEY));
}

}  // namespace

os::Result<GObjectPtr<WebKitUserContentManager>> make_bridge(
    const std::shared_ptr<WindowState>& core) {
    auto manager = adopt(webkit_user_content_manager_new());
    const PageNames& names = core->app->config->page_names;
    const auto bridge = std::make_shared<BridgeState>(core, names.app_scheme);
    g_object_set_data_full(G_OBJECT(manager.get()), BRIDGE_KEY, share(bridge), release);

    const std::string& channel = names.call_channel;
    // Connected before the channel is registered, so no call can slip by unanswered.
    const std::string signal = "script-message-with-reply-received::" + channel;
    g_signal_connect_data(manager.get(), signal.c_str(), G_CALLBACK(on_page_call), share(bridge),
                          release_closure_data, GConnectFlags{});
    // The page's own world: the channel is all a page sees of the shell.
    if (webkit_user_content_manager_register_script_message_handler_with_reply(
            manager.get(), channel.c_str(), nullptr) == FALSE) {
        return os::Failure{"the page-call channel \"" + channel + "\" cannot be registered"};
    }
    return manager;
}

void follow_committed_pages(WebKitWebView* view) {
    BridgeRef* bridge = bridge_in(view);
    if (bridge == nullptr) {
        return;
    }
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), share(*bridge),
                          release_closure_data, GConnectFlags{});
    g_signal_connect_data(view, "notify::uri", G_CALLBACK(on_uri_changed), share(*bridge),
                          release_closure_data, GConnectFlags{});
}

std::string_view committed_page_of(WebKitWebView* view) {
    const BridgeRef* bridge = bridge_in(view);
    return bridge != nullptr ? std::string_view((*bridge)->page.url()) : std::string_view();
}

// Every frame of a page can post to the page-call channel, and the engine does not say which frame
// a call comes from: the bridge judges every call by the page committed in the main frame. That is
// sound only while no document of another origin lives in a frame of a page that has grants, so
// the bridge sees to it: while the committed page is application-local, a sub-frame may load only
// application-local documents. A response for another origin is ignored before its document
// exists, and a frame that needs no response (about:blank, srcdoc) shares the page's origin, so it
// can do no more than the page's own scripts. A remote page has no grants, so its frames are let
// be: every call from them is refused anyway.
bool kept_foreign_frame_out(WebKitWebView* view, WebKitResponsePolicyDecision* response) {
    const BridgeRef* bridge = bridge_in(view);
    if (bridge == nullptr ||
        webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE ||
        !std::holds_alternative<AppLocal>((*bridge)->page.origin())) {
        return false;
    }
    const char* uri =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (uri != nullptr &&
        std::holds_alternative<AppLocal>(origin_of_page((*bridge)->app_scheme, uri))) {
        return false;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
    return true;
}

}  // namespace webshell::gtk
