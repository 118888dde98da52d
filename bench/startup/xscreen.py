"""What the X server shows, read straight from it through Xlib (ctypes, no third-party module).

The benchmarks ask the X server, never the program under test, when a window is mapped and what
it shows: a program's own log says when it asked for something, the X server says when it
happened.

One Screen per display connection; use it from one thread only (Xlib is not made thread-safe
here).
"""

import ctypes
import ctypes.util

_X11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

IS_VIEWABLE = 2  # XWindowAttributes.map_state of a mapped window whose ancestors are mapped
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20
ANY_PROPERTY_TYPE = 0
ICONIC_STATE = 3  # ICCCM WM_STATE / WM_CHANGE_STATE


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _Image(ctypes.Structure):
    # Only the leading fields are read; the structure is always handled through a pointer that
    # Xlib allocated, so the trailing function table need not be declared.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XDefaultRootWindow.restype = ctypes.c_ulong
_X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X11.XQueryTree.argtypes = [
    ctypes.c_void_p,
    ctypes.c_ulong,
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
    ctypes.POINTER(ctypes.c_uint),
]
_X11.XFree.argtypes = [ctypes.c_void_p]
_X11.XGetWindowAttributes.argtypes = [
    ctypes.c_void_p,
    ctypes.c_ulong,
    ctypes.POINTER(_WindowAttributes),
]
_X11.XGetImage.restype = ctypes.POINTER(_Image)
_X11.XGetImage.argtypes = [
    ctypes.c_void_p,
    ctypes.c_ulong,
    ctypes.c_int,
    ctypes.c_int,
    ctypes.c_uint,
    ctypes.c_uint,
    ctypes.c_ulong,
    ctypes.c_int,
]
_X11.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
_X11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_X11.XSetErrorHandler.restype = ctypes.c_void_p
_X11.XInternAtom.restype = ctypes.c_ulong
_X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_X11.XSendEvent.argtypes = [
    ctypes.c_void_p,
    ctypes.c_ulong,
    ctypes.c_int,
    ctypes.c_long,
    ctypes.POINTER(_Event),
]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p,
    ctypes.c_ulong,
    ctypes.c_ulong,
    ctypes.c_long,
    ctypes.c_long,
    ctypes.c_int,
    ctypes.c_ulong,
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)),
]
_X11.XGetAtomName.restype = ctypes.c_void_p
_X11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_X11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]


# A window can vanish between two requests; Xlib's default handler would end this process for
# that. Errors are counted instead and the request's result is treated as "nothing there".
_errors = [0]


@_ERROR_HANDLER
def _count_error(_display, _event):
    _errors[0] += 1
    return 0


_X11.XSetErrorHandler(_count_error)


class Window:
    """A mapped top-level window: id and position on the screen."""

    def __init__(self, wid, x, y, width, height):
        self.wid, self.x, self.y, self.width, self.height = wid, x, y, width, height

    @property
    def area(self):
        return self.width * self.height


class Shot:
    """The pixels of a window as the screen shows them (32-bit pixels, blue-green-red-pad)."""

    def __init__(self, data, width, height):
        self.data, self.width, self.height = data, width, height

    @staticmethod
    def _forms(rgb):
        """The byte forms of a pixel of this colour (0xRRGGBB). The pad byte is undefined;
        counting the 3-byte pattern could match across pixel boundaries, so the two possible
        4-byte forms are counted instead."""
        r, g, b = (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF
        return bytes((b, g, r, 0)), bytes((b, g, r, 0xFF))

    def count(self, rgb):
        """Pixels of exactly this colour (0xRRGGBB)."""
        return sum(self.data.count(form) for form in self._forms(rgb))

    def count_in(self, rgb, x, y, width, height):
        """Pixels of exactly this colour in a rectangle of the shot, counted as count() does."""
        forms = self._forms(rgb)
        stride = 4 * self.width
        left, right = 4 * max(x, 0), 4 * min(x + width, self.width)
        found = 0
        for row in range(max(y, 0), min(y + height, self.height)):
            line = self.data[row * stride + left:row * stride + right]
            found += sum(line.count(form) for form in forms)
        return found

    def is_flat(self):
        """True when every pixel has the colour of the first one (nothing painted yet)."""
        first = self.data[0:3]
        pixels = self.width * self.height
        return self.count((first[2] << 16) | (first[1] << 8) | first[0]) == pixels


class Screen:
    """A connection to one X display."""

    def __init__(self, display_name):
        self._display = _X11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open X display {display_name}")
        self._root = _X11.XDefaultRootWindow(self._display)
        self.width = _X11.XDisplayWidth(self._display, 0)
        self.height = _X11.XDisplayHeight(self._display, 0)

    def close(self):
        if self._display:
            _X11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def mapped_windows(self, min_width=100, min_height=100):
        """Viewable children of the root window at least this large, largest first. Without a
        window manager these are the programs' top-level windows themselves."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not _X11.XQueryTree(
            self._display,
            self._root,
            ctypes.byref(root),
            ctypes.byref(parent),
            ctypes.byref(children),
            ctypes.byref(count),
        ):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            _X11.XFree(children)
        found = []
        for wid in ids:
            attributes = _WindowAttributes()
            if not _X11.XGetWindowAttributes(self._display, wid, ctypes.byref(attributes)):
                continue
            if (
                attributes.map_state == IS_VIEWABLE
                and attributes.width >= min_width
                and attributes.height >= min_height
            ):
                found.append(
                    Window(wid, attributes.x, attributes.y, attributes.width, attributes.height)
                )
        found.sort(key=lambda w: w.area, reverse=True)
        return found

    def shot(self, window):
        """The window's pixels, read from the root window (the part on screen only), so that the
        request cannot fail on a window that is partly off screen. None if it cannot be read."""
        x0, y0 = max(window.x, 0), max(window.y, 0)
        x1 = min(window.x + window.width, self.width)
        y1 = min(window.y + window.height, self.height)
        if x1 <= x0 or y1 <= y0:
            return None
        image = _X11.XGetImage(
            self._display, self._root, x0, y0, x1 - x0, y1 - y0, ALL_PLANES, Z_PIXMAP
        )
        if not image:
            return None
        try:
            header = image.contents
            if header.bits_per_pixel != 32:
                raise RuntimeError("the benchmark needs a 24-bit X screen with 32-bit pixels")
            width, height = header.width, header.height
            # Rows may carry padding at their end; keep only the pixels.
            raw = ctypes.string_at(header.data, header.bytes_per_line * height)
            if header.bytes_per_line != width * 4:
                raw = b"".join(
                    raw[row * header.bytes_per_line : row * header.bytes_per_line + width * 4]
                    for row in range(height)
                )
            return Shot(raw, width, height)
        finally:
            _X11.XDestroyImage(image)

    def request_close(self, window):
        """Ask the window to close the way a window manager does (WM_DELETE_WINDOW)."""
        protocols = _X11.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        delete = _X11.XInternAtom(self._display, b"WM_DELETE_WINDOW", 0)
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window.wid
        event.client.message_type = protocols
        event.client.format = 32
        event.client.data[0] = delete
        event.client.data[1] = 0  # CurrentTime
        _X11.XSendEvent(self._display, window.wid, 0, NO_EVENT_MASK, ctypes.byref(event))
        _X11.XSync(self._display, 0)

    # Under a window manager the root's children are its frames; the program's own window, the
    # one that carries WM_STATE, lies inside.

    def _property(self, wid, name):
        """(format, [values]) of a window's property (32-bit values as integers), or None."""
        atom = _X11.XInternAtom(self._display, name, 0)
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if _X11.XGetWindowProperty(
            self._display, wid, atom, 0, 1024, 0, ANY_PROPERTY_TYPE, ctypes.byref(actual_type),
            ctypes.byref(actual_format), ctypes.byref(items), ctypes.byref(after),
            ctypes.byref(data)
        ) != 0 or not actual_type.value:
            if data:
                _X11.XFree(data)
            return None
        try:
            if actual_format.value == 32:
                # Xlib hands 32-bit items over as longs.
                longs = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
                return 32, [longs[i] for i in range(items.value)]
            return actual_format.value, [data[i] for i in range(items.value)]
        finally:
            _X11.XFree(data)

    def _children(self, wid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not _X11.XQueryTree(self._display, wid, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            _X11.XFree(children)
        return ids

    def client_window(self, window):
        """The program's own window in a mapped top-level window (a frame of the window manager,
        or the program's window itself when there is none), as a Window with the frame's place
        on the screen; the frame itself if no window inside carries WM_STATE."""
        todo = [window.wid]
        while todo:
            wid = todo.pop(0)
            if self._property(wid, b"WM_STATE") is not None:
                return Window(wid, window.x, window.y, window.width, window.height)
            todo.extend(self._children(wid))
        return window

    def window_manager_running(self):
        """True once an EWMH window manager has announced itself on the root window."""
        return self._property(self._root, b"_NET_SUPPORTING_WM_CHECK") is not None

    def iconify(self, window):
        """Ask the window manager to iconify the program's window (ICCCM WM_CHANGE_STATE)."""
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window.wid
        event.client.message_type = _X11.XInternAtom(self._display, b"WM_CHANGE_STATE", 0)
        event.client.format = 32
        event.client.data[0] = ICONIC_STATE
        _X11.XSendEvent(self._display, self._root, 0,
                        SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK,
                        ctypes.byref(event))
        _X11.XSync(self._display, 0)

    def net_wm_state(self, window):
        """The names in the program's window's _NET_WM_STATE (set by the window manager)."""
        found = self._property(window.wid, b"_NET_WM_STATE")
        names = []
        for atom in (found[1] if found and found[0] == 32 else []):
            name = _X11.XGetAtomName(self._display, atom)
            if name:
                names.append(ctypes.string_at(name).decode())
                _X11.XFree(name)
        return names

    def iconic(self, window):
        """True when the program's window's WM_STATE says it is iconified."""
        found = self._property(window.wid, b"WM_STATE")
        return bool(found and found[0] == 32 and found[1] and found[1][0] == ICONIC_STATE)
