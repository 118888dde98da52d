#pragma once

#include <windows.h>

#include <memory>

// An owning kernel handle (process, thread, job, mutex, event, snapshot), closed with CloseHandle
// when it goes. Move-only; a null handle is closed by nobody. Private to the Windows
// implementations of the platform layer.
namespace os::win32 {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace os::win32
