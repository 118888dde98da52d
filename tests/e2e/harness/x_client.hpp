#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/image.hpp"

namespace corvessa::e2e {

// An X window id (Xlib's Window), kept free of Xlib's headers.
using WindowId = unsigned long;

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

void PrintTo(const Size& size, std::ostream* out);

// One connection to an X server, doing what a window manager or a screenshot tool would do to
// the application's window. Owns the connection; use from one thread. X errors (a window that
// is gone, say) come back as empty results, never as the process exit that Xlib defaults to.
class XClient {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit XClient(const std::string& display);
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    ~XClient();

    // Mapped top-level windows whose _NET_WM_NAME (else WM_NAME) is exactly `title`; under a
    // window manager, the client windows inside its frames.
    std::vector<WindowId> find_windows(std::string_view title);
    std::optional<WindowId> wait_for_window(std::string_view title,
                                            std::chrono::milliseconds timeout);

    // Whether the window still exists (mapped or not).
    bool window_exists(WindowId window);
    std::optional<std::string> title(WindowId window);
    // WM_CLASS: the instance name and the class name, which desktop entries match with
    // StartupWMClass.
    struct WmClass {
        std::string name;
        std::string class_name;
        friend bool operator==(const WmClass&, const WmClass&) = default;
    };
    std::optional<WmClass> wm_class(WindowId window);
    // The first picture of _NET_WM_ICON, the icon a window manager shows for the window, with
    // its alpha dropped; none when the window sets none.
    std::optional<Image> window_icon(WindowId window);
    // The window's own size, which without a window manager is its content area.
    std::optional<Size> inner_size(WindowId window);
    // The minimum size in WM_NORMAL_HINTS; none when the hints set none.
    std::optional<Size> min_size(WindowId window);

    // Sends what a window manager sends when the user clicks the close button: a ClientMessage
    // of type WM_PROTOCOLS carrying WM_DELETE_WINDOW.
    bool send_close_request(WindowId window);

    // Starts recording the top-level windows that any client creates from now on, so that a
    // window can be seen even when its program ends before anyone could look it up.
    void watch_top_level_windows();
    struct CreatedWindow {
        WindowId id = 0;
        Size size;
        bool mapped = false;
    };
    // Every top-level window created since watch_top_level_windows, in order.
    std::vector<CreatedWindow> created_top_level_windows();

    // The window's pixels as they are on the screen now.
    std::optional<Image> capture(WindowId window);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvessa::e2e
