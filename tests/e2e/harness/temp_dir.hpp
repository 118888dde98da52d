#pragma once

#include <filesystem>
#include <string_view>

namespace corvessa::e2e {

// Owns a fresh directory under the system's temp folder and removes it, with everything in it,
// when destroyed. Move-only; used from one thread.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "corvessa-e2e");
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace corvessa::e2e
