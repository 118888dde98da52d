#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "os/result.hpp"

namespace os {

// An open file. Move-only; closes its descriptor / handle when destroyed.
class File {
  public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const noexcept;
    void close() noexcept;

    // Length of the open file in bytes.
    Result<std::uint64_t> length() const;

    // One write at the end of the file; returns the number of bytes the system took, which may be
    // fewer than asked. An interrupted write is repeated.
    Result<std::size_t> write_some(std::span<const std::byte> bytes);

  private:
    friend Result<File> open_for_append(const std::filesystem::path& path);
#ifdef _WIN32
    explicit File(void* handle) noexcept : handle_(handle) {}
    void* handle_ = nullptr;
#else
    explicit File(int fd) noexcept : fd_(fd) {}
    int fd_ = -1;
#endif
};

// Opens `path` for appending, creating it when missing. Close-on-exec on POSIX; on Windows shared
// for reading, writing and deletion with other openers.
Result<File> open_for_append(const std::filesystem::path& path);

// Whether the path's metadata can be read; any failure counts as absence.
bool path_exists(const std::filesystem::path& path) noexcept;

// Creates a directory together with all missing parents.
Result<void> create_directories(const std::filesystem::path& path);

// Deletes a file (unlink / DeleteFileW).
Result<void> delete_file(const std::filesystem::path& path);

// Renames the file `from` to `to`, on one file system, unless something exists at `to`: false,
// with nothing moved, when it does. Never replaces what is at `to`, even when it appears during
// the call, where the file system can tell (every one Linux and Windows write to by default).
Result<bool> rename_unless_taken(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// The platform's local application-data folder ($XDG_DATA_HOME, else $HOME/.local/share on
// Linux; FOLDERID_LocalAppData on Windows).
Result<std::filesystem::path> local_app_data_dir();

// The directory that holds the running executable.
Result<std::filesystem::path> executable_dir();

}  // namespace os
