#include <filesystem>
#include <stdexcept>
#include <string>

#include "os/files.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"

namespace webshell {

namespace {
// The version of this webview shell, independent of the application's.
constexpr const char* SHELL_VERSION = "1.0.0";
}  // namespace

void* AppHandle::find_state(std::type_index type) const noexcept {
    if (!state_) {
        return nullptr;
    }
    const auto found = state_->states.find(type);
    return found == state_->states.end() ? nullptr : found->second.get();
}

void* AppHandle::state_by_type(std::type_index type) const {
    if (void* value = find_state(type)) {
        return value;
    }
    throw std::logic_error("no application state of type " + readable_type_name(type) +
                           " is registered");
}

const Identity& AppHandle::identity() const noexcept {
    return state_->config->identity;
}

const PackageInfo& AppHandle::package_info() const noexcept {
    return state_->config->package;
}

std::string AppHandle::shell_version() {
    return SHELL_VERSION;
}

os::Result<std::filesystem::path> AppHandle::resource_dir() const {
    auto dir = os::executable_dir();
    if (!dir) {
        return os::Error{dir.error().code,
                         "cannot find the running executable: " + dir.error().text};
    }
    return dir;
}

}  // namespace webshell
