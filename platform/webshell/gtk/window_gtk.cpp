#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "app_state_gtk.hpp"
#include "ui_dispatch.hpp"
#include "webshell/app.hpp"
#include "webshell/url.hpp"
#include "webshell/window.hpp"
#include "window_state_gtk.hpp"

namespace webshell {

namespace {

os::Error window_gone(const WindowState& state) {
    return os::Error{0, "the window \"" + state.label + "\" is gone"};
}

}  // namespace

const std::string& Window::label() const noexcept {
    return state_->label;
}

bool Window::is_alive() const noexcept {
    return state_->alive.load();
}

AppHandle Window::app() const {
    return AppHandle(state_->app);
}

// Each request is checked here, for the caller's sake, and again on the UI thread, since the
// window may be destroyed in between; there the request is then dropped.

os::Result<void> Window::eval(std::string script) const {
    if (!is_alive()) {
        return window_gone(*state_);
    }
    gtk::post_to_ui([state = state_, script = std::move(script)] {
        if (!state->alive || !state->web_view) {
            return;
        }
        webkit_web_view_evaluate_javascript(state->web_view.get(), script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
    return {};
}

os::Result<void> Window::navigate(std::string url) const {
    if (!Url::parse(url)) {
        return os::Error{0, "cannot navigate to \"" + url + "\": not an absolute URL"};
    }
    if (!is_alive()) {
        return window_gone(*state_);
    }
    gtk::post_to_ui([state = state_, url = std::move(url)] {
        if (!state->alive || !state->web_view) {
            return;
        }
        // The navigation filter judges this like any other navigation.
        webkit_web_view_load_uri(state->web_view.get(), url.c_str());
    });
    return {};
}

os::Result<void> Window::close() const {
    if (!is_alive()) {
        return window_gone(*state_);
    }
    gtk::post_to_ui([state = state_] {
        if (!state->alive || !state->window) {
            return;
        }
        // The same path as a window manager's close request: delete-event, then destruction.
        gtk_window_close(GTK_WINDOW(state->window.get()));
    });
    return {};
}

}  // namespace webshell
