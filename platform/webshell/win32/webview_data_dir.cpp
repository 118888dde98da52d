#include "webview_data_dir.hpp"

#include "os/files.hpp"
#include "webshell/webview_folders.hpp"

namespace webshell::win32 {

os::Result<std::filesystem::path> webview_data_dir(std::string_view identifier) {
    auto base = os::local_app_data_dir();
    if (!base) {
        return base.error();
    }
    // The webview keeps its cache inside its data folder on Windows: only the data folder is
    // given to it.
    return webview_folders(base.value(), base.value(), identifier).data;
}

}  // namespace webshell::win32
