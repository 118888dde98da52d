#include "webshell/window_call_context.hpp"

#include <system_error>

#include "os/files.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"

namespace webshell {

AppFacts WindowCallContext::app() const {
    const AppHandle app(window_.app);
    return AppFacts{app.package_info().name, app.identity().version, app.identity().identifier,
                    AppHandle::shell_version()};
}

std::vector<std::string> WindowCallContext::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& window : window_.app->windows) {
        labels.push_back(window->label);
    }
    return labels;
}

os::Result<std::filesystem::path> WindowCallContext::local_data_dir() const {
    return os::local_app_data_dir();
}

os::Result<std::filesystem::path> WindowCallContext::resource_dir() const {
    return AppHandle(window_.app).resource_dir();
}

os::Result<std::filesystem::path> WindowCallContext::current_dir() const {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
        return os::error_from_code(error.value());
    }
    return current;
}

}  // namespace webshell
