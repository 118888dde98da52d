#include "navigation_start_gtk.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"
#include "native_window_gtk.hpp"
#include "webshell/engine.hpp"
#include "webshell/url.hpp"

namespace webshell::gtk {

namespace {

// The engine asks about every frame's navigations alike and does not say which frame a
// navigation is for, while a frame of a page may well hold a document without a host of its own:
// a srcdoc frame's "about:srcdoc", a frame's empty "about:blank". Refusing a frame's
// "about:blank" costs nothing, since a frame starts with an empty document of that address. A
// srcdoc frame loads "about:srcdoc" when it is inserted or its srcdoc changes, as a navigation of
// the "other" kind, which a script of the page setting its own address is too. Such a navigation
// is held while the page is asked, in a world of the shell's own that the page's scripts cannot
// reach, whether one of its srcdoc frames is still waiting for its document: only then does it
// go ahead. A link, a form, the history or a redirect never fetch a srcdoc frame's document.
constexpr char FRAMES_WORLD[] = "webshell-frames";
constexpr std::string_view SRCDOC_FRAME_WAITING = R"((function waiting(doc) {
  for (const frame of doc.querySelectorAll("iframe")) {
    let inner = null;
    try { inner = frame.contentDocument; } catch (error) {}
    if (frame.hasAttribute("srcdoc") && (inner === null || inner.URL !== "about:srcdoc")) {
      return true;
    }
    if (inner !== null && waiting(inner)) {
      return true;
    }
  }
  return false;
})(document))";

void decide_after_frames_answer(GObject* view, GAsyncResult* result, gpointer data) {
    const auto decision = adopt(static_cast<WebKitPolicyDecision*>(data));
    GError* error = nullptr;
    const auto value =
        adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    g_clear_error(&error);
    if (value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get())) {
        webkit_policy_decision_use(decision.get());
    } else {
        webkit_policy_decision_ignore(decision.get());
    }
}

bool has_host(const char* uri) {
    const std::optional<Url> url = Url::parse(uri != nullptr ? uri : "");
    return url && url->host && !url->host->empty();
}

bool is_about(const char* uri) {
    const std::optional<Url> url = Url::parse(uri != nullptr ? uri : "");
    return url && url->scheme == "about";
}

}  // namespace

bool refused_at_start(const NativeWindowGtk& native, WebKitWebView* view,
                      WebKitNavigationPolicyDecision* decision) {
    const WindowState& core = native.core;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view url = uri != nullptr ? uri : "";
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    auto* policy = WEBKIT_POLICY_DECISION(decision);

    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD &&
        !engine::navigation_allowed(core, url, engine::NavigationKind::back_forward)) {
        webkit_policy_decision_ignore(policy);
        return true;
    }
    if (!is_about(uri) || has_host(uri) || engine::navigation_allowed(core, url)) {
        return false;
    }
    const bool may_be_srcdoc_frame =
        url.starts_with("about:srcdoc") && webkit_navigation_action_is_redirect(action) == FALSE &&
        (kind == WEBKIT_NAVIGATION_TYPE_OTHER || kind == WEBKIT_NAVIGATION_TYPE_RELOAD);
    if (!may_be_srcdoc_frame) {
        webkit_policy_decision_ignore(policy);
        return true;
    }
    webkit_web_view_evaluate_javascript(
        view, SRCDOC_FRAME_WAITING.data(), static_cast<gssize>(SRCDOC_FRAME_WAITING.size()),
        FRAMES_WORLD, nullptr, nullptr, decide_after_frames_answer, g_object_ref(policy));
    return true;
}

}  // namespace webshell::gtk
