#include "webshell/window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "webshell/app.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/url.hpp"

namespace webshell {

namespace {

// The inner size of a window that sets none, in logical pixels.
constexpr std::pair<double, double> DEFAULT_INNER_SIZE{800.0, 600.0};

bool usable_size(const std::optional<std::pair<double, double>>& size) {
    return !size ||
           (std::isfinite(size->first) && std::isfinite(size->second) && size->first >= 1.0 &&
            size->second >= 1.0 && size->first <= 1e6 && size->second <= 1e6);
}

os::Error window_gone(const WindowState& state) {
    return os::Failure{"the window \"" + state.label + "\" is gone"};
}

// Hands `request` to the UI thread for the window's engine half. The window is checked here, for
// the caller's sake, and again on the UI thread, since it may be destroyed in between; there the
// request is then dropped.
template <class Request>
os::Result<void> request_on_ui(const std::shared_ptr<WindowState>& state, Request request) {
    if (!state->alive) {
        return window_gone(*state);
    }
    state->app->engine->post([state, request = std::move(request)] {
        if (state->alive && state->native) {
            request(*state->native);
        }
    });
    return {};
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

os::Result<void> Window::eval(std::string script) const {
    // The page keeps the script, to evaluate it again into a page brought back.
    return request_on_ui(
        state_, [state = state_.get(), script = std::move(script)](engine::NativeWindow& native) {
            if (state->page.evaluated(script)) {
                native.eval(script);
            }
        });
}

os::Result<void> Window::navigate(std::string url) const {
    if (!Url::parse(url)) {
        return os::Failure{"cannot navigate to \"" + url + "\": not an absolute URL"};
    }
    return request_on_ui(
        state_, [state = state_.get(), url = std::move(url)](engine::NativeWindow& native) {
            state->page.navigated(url);
            native.navigate(url);
        });
}

os::Result<void> Window::close() const {
    return request_on_ui(state_, [](engine::NativeWindow& native) { native.request_close(); });
}

os::Result<void> Window::present() const {
    return request_on_ui(state_, [](engine::NativeWindow& native) { native.present(); });
}

WindowBuilder::WindowBuilder(App& app, std::string label, AppPage start)
    : app_(app), label_(std::move(label)), start_(std::move(start)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
    title_ = std::move(title);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    inner_size_ = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    min_inner_size_ = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::on_navigation(NavigationFilter filter) {
    filter_ = std::move(filter);
    return *this;
}

WindowBuilder& WindowBuilder::placeholder(Placeholder look) {
    placeholder_ = look;
    return *this;
}

os::Result<Window> WindowBuilder::build() {
    const std::shared_ptr<AppState> app = app_.handle().internal();
    // Only the UI thread may read the application's UI members, so that comes first.
    if (!app->engine->on_ui_thread() || !app->running || app->ended) {
        return os::Failure{"the window \"" + label_ +
                           "\" cannot be built: windows are built on the UI thread while "
                           "the application runs"};
    }
    const bool taken = std::any_of(app->windows.begin(), app->windows.end(),
                                   [this](const auto& window) { return window->label == label_; });
    if (taken) {
        return os::Failure{"a window labelled \"" + label_ + "\" already exists"};
    }
    if (!usable_size(inner_size_) || !usable_size(min_inner_size_)) {
        return os::Failure{"the window \"" + label_ + "\" has an unusable size"};
    }

    auto state = std::make_shared<WindowState>(label_, app, filter_);
    const engine::WindowSettings settings{
        title_, inner_size_.value_or(DEFAULT_INNER_SIZE), min_inner_size_,
        app_page_url(app->config->page_names.app_scheme, start_.path), placeholder_};
    state->page.navigated(settings.start_url);
    auto native = app->engine->create_window(state, settings);
    if (!native) {
        return native.error();
    }
    state->native = std::move(native.value());
    state->alive = true;
    app->windows.push_back(state);
    return Window(state);
}

}  // namespace webshell
