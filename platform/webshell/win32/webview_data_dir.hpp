#pragma once

#include <filesystem>
#include <string_view>

#include "os/result.hpp"

namespace webshell::win32 {

// The webview's profile (cookies, cache, storage) for the application `identifier`: the folder
// "webview" in the application's folder under the local application-data folder, beside its
// "logs". Never beside the executable, which may sit in a folder the user cannot write.
os::Result<std::filesystem::path> webview_data_dir(std::string_view identifier);

}  // namespace webshell::win32
