#pragma once

// A scratch directory for a test, on POSIX and Windows.

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

// Owns a fresh directory under the system's temporary directory, named after `prefix` and open to
// its owner only, and removes it with everything in it when destroyed. A directory that already
// exists is never taken over; one that cannot be created throws. Not copyable; used from one
// thread.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "corvessa-test") {
        std::random_device random;
        do {
            path_ =
                std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace test_support
