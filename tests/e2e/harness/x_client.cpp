/*
 * Finds, inspects and captures windows over one Xlib connection. Requests on a given window go
 * through Impl::checked, which puts an XSync on either side so that an asynchronous X error is
 * pinned to the call that caused it and becomes an empty result or false. The slot holding that
 * error is shared by the whole process, not kept per connection. Window creation is followed
 * separately: the server queues events once watch_top_level_windows has run, and
 * created_top_level_windows drains them into a list that keeps growing.
 */
#include "harness/x_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace corvessa::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto WINDOW_POLL_INTERVAL = 50ms;

// Xlib's default handler ends the process on any error; this one records the error so that
// the call that caused it can report an empty result instead. The handler is process-wide, as
// Xlib has only one.
std::atomic<int>& last_x_error() {
    static std::atomic<int> error{Success};
    return error;
}

// Xlib ignores the returned value. A second error overwrites the first, which is enough because
// checked only asks whether there was one.
int record_x_error(Display*, XErrorEvent* event) {
    last_x_error() = event->error_code;
    return 0;
}

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data) {
            XFree(data);
        }
    }
};

// XDestroyImage frees the pixel data along with the structure, so images need a deleter other than
// XFree.
struct ImageDeleter {
    void operator()(XImage* image) const {
        if (image) {
            XDestroyImage(image);
        }
    }
};

// Scales one colour field of a pixel to 0..255. With mask 0xf800 the shift is 11, the width 5 bits
// and top 31, so a field value of 16 gives 16 * 255 / 31 = 131; an 8-bit field comes out
// unchanged.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask would make top 0 and the division below invalid.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = (1UL << bits) - 1;
    return static_cast<std::uint8_t>(value * 255 / top);
}

}  // namespace

void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << 'x' << size.height;
}

struct XClient::Impl {
    Display* display = nullptr;
    Atom net_wm_name = None;
    Atom utf8_string = None;
    Atom wm_protocols = None;
    Atom wm_delete_window = None;
    // Kept across calls, because a window's MapNotify may be drained in a later call than its
    // CreateNotify.
    std::vector<XClient::CreatedWindow> created;

    // Runs `call`, waits for the server's answer and reports whether no X error came with it.
    template <typename Call>
    bool checked(Call&& call) {
        // Brings in errors of earlier requests before the slot is cleared; otherwise they would be
        // blamed on `call`. Passing False keeps queued events, which created_top_level_windows
        // still needs.
        XSync(display, False);
        last_x_error() = Success;
        const bool ok = call();
        // Requests without a reply, such as XSendEvent, return before the server has judged them;
        // this round trip makes their errors arrive before the slot is read.
        XSync(display, False);
        return ok && last_x_error() == Success;
    }

    std::optional<XWindowAttributes> attributes(WindowId window) {
        XWindowAttributes result{};
        if (!checked([&] { return XGetWindowAttributes(display, window, &result) != 0; })) {
            return std::nullopt;
        }
        return result;
    }
};

XClient::XClient(const std::string& display) : impl_(std::make_unique<Impl>()) {
    XSetErrorHandler(record_x_error);
    impl_->display = XOpenDisplay(display.c_str());
    // Throwing here skips the destructor, so XCloseDisplay never sees a null display.
    if (!impl_->display) {
        throw std::runtime_error("cannot open X display " + display);
    }
    impl_->net_wm_name = XInternAtom(impl_->display, "_NET_WM_NAME", False);
    impl_->utf8_string = XInternAtom(impl_->display, "UTF8_STRING", False);
    impl_->wm_protocols = XInternAtom(impl_->display, "WM_PROTOCOLS", False);
    impl_->wm_delete_window = XInternAtom(impl_->display, "WM_DELETE_WINDOW", False);
}

XClient::~XClient() {
    XCloseDisplay(impl_->display);
}

std::vector<WindowId> XClient::find_windows(std::string_view wanted) {
    Display* display = impl_->display;
    std::vector<WindowId> found;
    // Under a window manager a client window sits inside the manager's frame, one level below
    // the root's children: both levels are searched.
    const auto viewable_children = [&](Window parent) {
        Window root_return = 0;
        Window parent_return = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> viewable;
        // A parent that vanished since it was listed counts as having no viewable children.
        if (!impl_->checked([&] {
                return XQueryTree(display, parent, &root_return, &parent_return, &children,
                                  &count) != 0;
            })) {
            return viewable;
        }
        std::unique_ptr<Window, XFreeDeleter> owned(children);
        for (unsigned int i = 0; i < count; ++i) {
            // A child may be destroyed between the tree query and this call; it then has no
            // attributes and is skipped. IsViewable also requires every ancestor to be mapped.
            const auto attributes = impl_->attributes(children[i]);
            if (attributes && attributes->map_state == IsViewable) {
                viewable.push_back(children[i]);
            }
        }
        return viewable;
    };
    for (const Window top : viewable_children(DefaultRootWindow(display))) {
        // An empty title compares unequal to any text, so windows without a title never match,
        // even when `wanted` is empty.
        if (title(top) == wanted) {
            found.push_back(top);
            // A matching top-level window is not searched further, so a frame bearing its client's
            // title is reported once, as the frame.
            continue;
        }
        for (const Window inner : viewable_children(top)) {
            if (title(inner) == wanted) {
                found.push_back(inner);
            }
        }
    }
    return found;
}

std::optional<WindowId> XClient::wait_for_window(std::string_view wanted,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The search comes before the deadline check, so even a zero timeout looks once. Among
        // several matches the first found wins; XQueryTree lists siblings from the bottom of the
        // stack up.
        if (auto windows = find_windows(wanted); !windows.empty()) {
            return windows.front();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(WINDOW_POLL_INTERVAL);
    }
}

bool XClient::window_exists(WindowId window) {
    return impl_->attributes(window).has_value();
}

std::optional<std::string> XClient::title(WindowId window) {
    Display* display = impl_->display;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool read = impl_->checked([&] {
        // The length is counted in 32-bit units: 4096 of them allow 16384 bytes, and a longer
        // title comes back cut.
        return XGetWindowProperty(display, window, impl_->net_wm_name, 0, 4096, False,
                                  impl_->utf8_string, &type, &format, &items, &remaining,
                                  &data) == Success;
    });
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    // XGetWindowProperty also returns Success when the property is absent or has another type, so
    // type and format decide whether the data is usable.
    if (read && data && type == impl_->utf8_string && format == 8) {
        return std::string(reinterpret_cast<const char*>(data), items);
    }
    char* name = nullptr;
    if (impl_->checked([&] { return XFetchName(display, window, &name) != 0; }) && name) {
        std::unique_ptr<char, XFreeDeleter> owned_name(name);
        return std::string(name);
    }
    return std::nullopt;
}

std::optional<XClient::WmClass> XClient::wm_class(WindowId window) {
    XClassHint hint{};
    const bool read =
        impl_->checked([&] { return XGetClassHint(impl_->display, window, &hint) != 0; });
    // Each string is a separate allocation. Both are wrapped before the check so that one found
    // without the other is still freed.
    std::unique_ptr<char, XFreeDeleter> name(hint.res_name);
    std::unique_ptr<char, XFreeDeleter> class_name(hint.res_class);
    if (!read || !name || !class_name) {
        return std::nullopt;
    }
    return WmClass{name.get(), class_name.get()};
}

std::optional<Image> XClient::window_icon(WindowId window) {
    Display* display = impl_->display;
    const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Enough for a 256 x 256 picture and its two size items.
    constexpr long MAX_ITEMS = 2 + 256 * 256;
    const bool read = impl_->checked([&] {
        return XGetWindowProperty(display, window, net_wm_icon, 0, MAX_ITEMS, False, XA_CARDINAL,
                                  &type, &format, &items, &remaining, &data) == Success;
    });
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    if (!read || !data || format != 32 || items < 2) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items over as longs: width, height, then ARGB pixels row by row.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    const auto width = static_cast<int>(values[0]);
    const auto height = static_cast<int>(values[1]);
    // A 16 x 16 icon needs 2 + 256 = 258 items. A first picture of more than 65536 pixels is cut
    // off by MAX_ITEMS and so yields no icon.
    if (width <= 0 || height <= 0 ||
        items < 2 + static_cast<unsigned long>(width) * static_cast<unsigned long>(height)) {
        return std::nullopt;
    }
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int i = 0; i < width * height; ++i) {
        // The cast drops anything above bit 31 of the long and the mask drops alpha: 0x80ff0000
        // becomes 0xff0000.
        const auto argb = static_cast<std::uint32_t>(values[2 + i]);
        pixels.push_back(Rgb::hex(argb & 0xffffffU));
    }
    return Image(width, height, std::move(pixels));
}

std::optional<Size> XClient::inner_size(WindowId window) {
    const auto attributes = impl_->attributes(window);
    if (!attributes) {
        return std::nullopt;
    }
    return Size{attributes->width, attributes->height};
}

std::optional<Size> XClient::min_size(WindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!impl_->checked(
            [&] { return XGetWMNormalHints(impl_->display, window, &hints, &supplied) != 0; })) {
        return std::nullopt;
    }
    // The hints can exist without a minimum size; the flag tells whether min_width and min_height
    // were set.
    if ((hints.flags & PMinSize) == 0) {
        return std::nullopt;
    }
    return Size{hints.min_width, hints.min_height};
}

// True means that the server accepted the event, not that the client has acted on it or closed the
// window.
bool XClient::send_close_request(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = impl_->wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(impl_->wm_delete_window);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    return impl_->checked(
        [&] { return XSendEvent(impl_->display, window, False, NoEventMask, &event) != 0; });
}

void XClient::watch_top_level_windows() {
    Display* display = impl_->display;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // Waits until the server has processed the selection, so that a program started after this
    // returns cannot create a window unnoticed.
    XSync(display, False);
}

// Returns a copy of the whole list, including windows reported by earlier calls. Sizes are those
// at creation, and `mapped` means mapped at some point: unmap and destroy events are drained
// without changing an entry.
std::vector<XClient::CreatedWindow> XClient::created_top_level_windows() {
    Display* display = impl_->display;
    // Events the server sent before answering this are in the queue afterwards; the XPending test
    // then keeps XNextEvent from blocking on an empty one.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == CreateNotify &&
            event.xcreatewindow.parent == DefaultRootWindow(display)) {
            impl_->created.push_back({event.xcreatewindow.window,
                                      Size{event.xcreatewindow.width, event.xcreatewindow.height},
                                      false});
        } else if (event.type == MapNotify) {
            for (auto& window : impl_->created) {
                if (window.id == event.xmap.window) {
                    window.mapped = true;
                }
            }
        }
    }
    return impl_->created;
}

std::optional<Image> XClient::capture(WindowId window) {
    const auto attributes = impl_->attributes(window);
    // XGetImage fails with a BadMatch error on a window that is not viewable.
    if (!attributes || attributes->map_state != IsViewable) {
        return std::nullopt;
    }
    XImage* raw = nullptr;
    if (!impl_->checked([&] {
            raw = XGetImage(impl_->display, window, 0, 0, attributes->width, attributes->height,
                            AllPlanes, ZPixmap);
            return raw != nullptr;
        })) {
        // An image may have been returned even though an error was recorded, so it is freed here;
        // the deleter accepts null.
        ImageDeleter{}(raw);
        return std::nullopt;
    }
    std::unique_ptr<XImage, ImageDeleter> image(raw);
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(image->width) * image->height);
    // 32 bits a pixel in this machine's byte order is what Xvfb's 24-bit screens give: read
    // those directly, which is far quicker than a call per pixel.
    const bool direct =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int y = 0; y < image->height; ++y) {
        // Rows are bytes_per_line apart, which may include padding beyond the pixels themselves.
        const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = 0;
            if (direct) {
                std::uint32_t word = 0;
                std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
                pixel = word;
            } else {
                // XGetPixel copes with the other pixel sizes and byte orders.
                pixel = XGetPixel(image.get(), x, y);
            }
            pixels.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                              channel(pixel, image->blue_mask)});
        }
    }
    return Image(image->width, image->height, std::move(pixels));
}

}  // namespace corvessa::e2e
