#include <windows.h>
// Known-folder API after windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "os/files.hpp"
#include "os/result.hpp"
#include "os/win32/hresult.hpp"

namespace os {

namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};

bool is_directory_at(const std::filesystem::path& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File() {
    close();
}

bool File::is_open() const noexcept {
    return handle_ != nullptr;
}

void File::close() noexcept {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

Result<std::uint64_t> File::length() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
        return last_error();
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::size_t> File::write_some(std::span<const std::byte> bytes) {
    // One WriteFile takes at most a DWORD's worth; the caller loops over what is left.
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr)) {
        return last_error();
    }
    return static_cast<std::size_t>(written);
}

Result<File> open_for_append(const std::filesystem::path& path) {
    // Append-only access makes every write land at the current end of the file, even when
    // another process writes to it too. Sharing delete lets the file be replaced or removed
    // while it is open. No security attributes: the handle is not inherited by children.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    return File(handle);
}

bool path_exists(const std::filesystem::path& path) noexcept {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<void> create_directories(const std::filesystem::path& path) {
    if (path.empty()) {
        return error_from_code(ERROR_PATH_NOT_FOUND);
    }
    if (is_directory_at(path)) {
        return {};
    }
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (Result<void> made = os::create_directories(parent); !made) {
            return made;
        }
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        // Another process may have created it in the meantime; a file of that name is an error.
        if (code == ERROR_ALREADY_EXISTS && is_directory_at(path)) {
            return {};
        }
        return error_from_code(static_cast<int>(code));
    }
    return {};
}

Result<void> delete_file(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str())) {
        return last_error();
    }
    return {};
}

Result<bool> rename_unless_taken(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, and stays on one volume
    // without MOVEFILE_COPY_ALLOWED.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    return error_from_code(static_cast<int>(error));
}

Result<std::filesystem::path> local_app_data_dir() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    // The buffer is ours to free whether the call succeeded or not.
    const std::unique_ptr<wchar_t, CoTaskMemDeleter> folder(raw);
    if (FAILED(result)) {
        return win32::error_from_hresult(result);
    }
    return std::filesystem::path(folder.get());
}

Result<std::filesystem::path> executable_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return last_error();
        }
        // A full buffer means the name was cut short: try again with more room.
        if (length < size) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768) {
            return error_from_code(ERROR_INSUFFICIENT_BUFFER);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace os
