#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "os/result.hpp"
#include "webshell/url.hpp"

namespace webshell {

class App;
class AppHandle;
struct WindowState;

// What a window shows of its own while its webview has not painted a page yet: a background
// colour with a ring at the centre, as a loading page might show. Colours are 0xRRGGBB.
struct Placeholder {
    std::uint32_t background = 0;
    std::uint32_t ring = 0;  // the ring's track
    std::uint32_t arc = 0;   // its top quarter
};

// A handle of a window. Cheap to copy and safe to use from any thread. Requests made through it
// are carried out on the UI thread; once the window is gone they fail and never crash.
class Window {
  public:
    const std::string& label() const noexcept;

    // Asks the UI thread to evaluate `script` in the window's page. Fails when the window is gone.
    // Does not wait for the script to run.
    os::Result<void> eval(std::string script) const;

    // Asks the UI thread to navigate the window's webview to `url`. Fails when the URL does not
    // parse or the window is gone. Does not wait for the navigation.
    os::Result<void> navigate(std::string url) const;

    // Asks the UI thread to close the window as a user's close request does: the window-event
    // handlers see CloseRequested, then the window is destroyed. Fails when the window is gone.
    os::Result<void> close() const;

    // Asks the UI thread to bring the window to the user: shown again when minimised, raised above
    // the other windows and given the focus, as far as the desktop lets a program do that. Fails
    // when the window is gone.
    os::Result<void> present() const;

    // Whether the window still exists.
    bool is_alive() const noexcept;

    AppHandle app() const;

    explicit Window(std::shared_ptr<WindowState> state) noexcept : state_(std::move(state)) {}
    const std::shared_ptr<WindowState>& state() const noexcept { return state_; }

  private:
    std::shared_ptr<WindowState> state_;
};

namespace window_event {
// The window was asked to close (title-bar button, Alt+F4, the window menu). It is destroyed
// right after the handlers have seen this; they cannot veto it.
struct CloseRequested {
    friend bool operator==(const CloseRequested&, const CloseRequested&) = default;
};
// The window is gone; requests through its handles fail from now on.
struct Destroyed {
    friend bool operator==(const Destroyed&, const Destroyed&) = default;
};
struct Focused {
    bool focused = false;
    friend bool operator==(const Focused&, const Focused&) = default;
};
// The content area's new size, in physical pixels.
struct Resized {
    int width = 0;
    int height = 0;
    friend bool operator==(const Resized&, const Resized&) = default;
};
// The window's new position on the screen, in physical pixels.
struct Moved {
    int x = 0;
    int y = 0;
    friend bool operator==(const Moved&, const Moved&) = default;
};
// The window's web engine failed again and again, so the shell stopped bringing its page back:
// the window shows its start page again, and what is evaluated into it from now on is evaluated
// once that page has loaded.
struct PageLost {
    friend bool operator==(const PageLost&, const PageLost&) = default;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::CloseRequested, window_event::Destroyed, window_event::Focused,
                 window_event::Resized, window_event::Moved, window_event::PageLost>;

// The address a window's webview starts at: a page of the application-local origin, named by its
// path relative to the asset table's root ("index.html").
struct AppPage {
    std::string path;
};

// Navigation filter: called on the UI thread for the navigations of the webview (links,
// scripts, forms, history, each redirect); true allows it, false keeps the main frame where it
// is, silently. Sub-frames load as other content of their page does, whatever the filter says.
using NavigationFilter = std::function<bool(const Url&)>;

// Collects the settings of one window. Used on the UI thread, inside the running application.
class WindowBuilder {
  public:
    WindowBuilder(App& app, std::string label, AppPage start);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);      // logical pixels
    WindowBuilder& min_inner_size(double width, double height);  // logical pixels
    WindowBuilder& on_navigation(NavigationFilter filter);
    // Shows `look` from the moment the window appears until its webview has painted its first
    // page, so that the window is never blank while the web engine starts. Without it the window
    // appears once the webview is ready. The GTK engine draws it whole; the Win32 engine, whose
    // window appears once its webview exists, gives the webview the placeholder's background
    // until the first page has loaded, and draws no ring.
    WindowBuilder& placeholder(Placeholder look);

    // Creates the window with its webview, gives it the default window icon, starts loading the
    // start page and shows it. Fails off the UI thread, outside the running application, or when a
    // live window already has the label.
    os::Result<Window> build();

  private:
    App& app_;
    std::string label_;
    AppPage start_;
    std::string title_;
    std::optional<std::pair<double, double>> inner_size_;
    std::optional<std::pair<double, double>> min_inner_size_;
    NavigationFilter filter_;
    std::optional<Placeholder> placeholder_;
};

}  // namespace webshell
