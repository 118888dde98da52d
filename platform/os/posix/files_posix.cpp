#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "os/files.hpp"

namespace os {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

File::~File() {
    close();
}

bool File::is_open() const noexcept {
    return fd_ >= 0;
}

void File::close() noexcept {
    if (fd_ >= 0) {
        // Not retried on EINTR: on Linux the descriptor is released either way.
        ::close(std::exchange(fd_, -1));
    }
}

Result<std::uint64_t> File::length() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return last_error();
    }
    return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> File::write_some(std::span<const std::byte> bytes) {
    for (;;) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written >= 0) {
            return static_cast<std::size_t>(written);
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
}

Result<File> open_for_append(const std::filesystem::path& path) {
    // Close-on-exec so that the backend, started from this process, never inherits the file.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return last_error();
    }
    return File(fd);
}

bool path_exists(const std::filesystem::path& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

Result<void> create_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        return error_from_code(error.value());
    }
    return {};
}

Result<void> delete_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) {
        return last_error();
    }
    return {};
}

Result<bool> rename_unless_taken(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return last_error();
    }
    // A file system that cannot rename without replacing: a second link fails on a taken name
    // just as well, and the old name is then dropped.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return last_error();
    }
    // Nor links (FAT, some network shares): look, then rename. Another writer could slip in
    // between; nothing better is offered there.
    if (path_exists(to)) {
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return last_error();
    }
    return true;
}

namespace {

// An environment variable's value when it is set, non-empty and an absolute path. Relative
// values are ignored, as the XDG base directory rules require.
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

// The user's home directory: $HOME, else the password database's entry for this user.
Result<std::filesystem::path> home_dir() {
    if (auto home = absolute_from_env("HOME")) {
        return *home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int err = 0;
    while ((err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (err != 0) {
        return error_from_code(err);
    }
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return Failure{"the home directory of the current user is unknown"};
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

Result<std::filesystem::path> local_app_data_dir() {
    if (auto data_home = absolute_from_env("XDG_DATA_HOME")) {
        return *data_home;
    }
    auto home = home_dir();
    if (!home) {
        return home.error();
    }
    return home.value() / ".local" / "share";
}

Result<std::filesystem::path> executable_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return error_from_code(error.value());
    }
    return exe.parent_path();
}

}  // namespace os
