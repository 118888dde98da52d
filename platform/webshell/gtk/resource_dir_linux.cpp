#include <filesystem>
#include <system_error>

#include "webshell/app.hpp"

namespace webshell {

os::Result<std::filesystem::path> AppHandle::resource_dir() const {
    // The kernel's link to the running executable: right however the program was started
    // (relative path, PATH search, symbolic link).
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return os::Error{error.value(), "cannot find the running executable: " + error.message()};
    }
    return executable.parent_path();
}

}  // namespace webshell
