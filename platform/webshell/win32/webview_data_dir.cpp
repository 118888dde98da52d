#include "webview_data_dir.hpp"

#include "os/files.hpp"

namespace webshell::win32 {

os::Result<std::filesystem::path> webview_data_dir(std::string_view identifier) {
    auto base = os::local_app_data_dir();
    if (!base) {
        return base.error();
    }
    return base.value() /
           std::filesystem::path(std::u8string(identifier.begin(), identifier.end())) / "webview";
}

}  // namespace webshell::win32
