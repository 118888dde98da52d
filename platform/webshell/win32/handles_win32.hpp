#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace webshell::win32 {

// Owning handles of the window system and GDI, each released by the call that matches its
// creation. Move-only; a null handle is released by nobody.
struct DestroyWindowDeleter {
    void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
struct DestroyIconDeleter {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
struct DeleteObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};

using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, DestroyWindowDeleter>;
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, DestroyIconDeleter>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObjectDeleter>;

}  // namespace webshell::win32
