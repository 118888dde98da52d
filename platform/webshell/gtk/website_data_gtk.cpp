#include "website_data_gtk.hpp"

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/files.hpp"
#include "webshell/platform_log_hook.hpp"
#include "webshell/webview_folders.hpp"

namespace webshell::gtk {

namespace {

namespace fs = std::filesystem;

constexpr const char* COOKIES_FILE = "cookies.sqlite";

// Where the application's logs are; GLib's answer, which follows the same rules, if that fails.
fs::path data_base() {
    auto base = os::local_app_data_dir();
    return base ? base.value() : fs::path(g_get_user_data_dir());
}

// The engine's own folders, named after the program, which the webview used before it was given
// folders of the application's.
std::vector<FolderMove> earlier_folders(const WebviewFolders& now, std::string_view program) {
    if (program.empty()) {
        return {};
    }
    return {{fs::path(g_get_user_data_dir()) / program, now.data},
            {fs::path(g_get_user_cache_dir()) / program, now.cache}};
}

}  // namespace

GObjectPtr<WebKitWebsiteDataManager> website_data_manager(std::string_view identifier,
                                                          std::string_view program) {
    const WebviewFolders folders =
        webview_folders(data_base(), fs::path(g_get_user_cache_dir()), identifier);
    const auto earlier = earlier_folders(folders, program);
    const CarryOver done = carry_over(earlier);
    if (const auto record = moved_record(done)) {
        log_through_hook(PlatformLogLevel::info, *record);
    }
    for (const auto& failure : done.failures) {
        log_through_hook(PlatformLogLevel::warn, failure);
    }

    auto manager = adopt(
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr));
    // Without a file the engine keeps cookies in memory only, and a login ends with the run.
    std::error_code ignored;
    fs::create_directories(folders.data, ignored);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (folders.data / COOKIES_FILE).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

}  // namespace webshell::gtk
