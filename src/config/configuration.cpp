#include "config/configuration.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/app_identity.hpp"
#include "config/embedded_files.hpp"
#include "config/page_names.hpp"
#include "config/permissions.hpp"
#include "fatal.hpp"

namespace corvessa {
namespace {

// The lower-case product word. The window's title is the setup hook's and deliberately not part
// of the record.
constexpr const char* PRODUCT_NAME = CORVESSA_APP_NAME_TEXT;
constexpr const char* VERSION = CORVESSA_APP_VERSION_TEXT;
constexpr const char* IDENTIFIER = CORVESSA_APP_IDENTIFIER_TEXT;
constexpr const char* AUTHOR = CORVESSA_APP_AUTHOR_TEXT;
constexpr const char* DESCRIPTION = CORVESSA_APP_DESCRIPTION_TEXT;

// The folder whose single file, index.html, is compiled into the asset table.
constexpr const char* FRONTEND_DIST = CORVESSA_APP_FRONTEND_DIST_TEXT;
constexpr const char* ICON_FILES[] = {CORVESSA_APP_ICON_FILE_LIST};

constexpr const char* LOADING_PAGE_PATH = "/index.html";

constexpr std::uint32_t WINDOW_ICON_SIZE = 32;
constexpr std::size_t RGBA_BYTES = 4;

webshell::PackageInfo package_info() {
    auto version = webshell::SemVer::parse(VERSION);
    if (!version) {
        throw FatalError(std::string("the version \"") + VERSION + "\" is not a semantic version");
    }
    return webshell::PackageInfo{
        .name = PRODUCT_NAME,
        .version = std::move(*version),
        .authors = {AUTHOR},
        .description = DESCRIPTION,
    };
}

// Corvessa itself, before its pages' data had folders of the application's, let the webview keep
// it in folders named after the program: those are Corvessa's to carry over. An app built with
// options of its own never had them, and folders named like its program belong to someone else.
std::optional<std::string> earlier_program_name() {
    constexpr std::string_view CORVESSA_PROGRAM = "corvessa";
    constexpr std::string_view CORVESSA_IDENTIFIER = "com.corvessa.app";
    if (PRODUCT_NAME == CORVESSA_PROGRAM && IDENTIFIER == CORVESSA_IDENTIFIER) {
        return std::string(CORVESSA_PROGRAM);
    }
    return std::nullopt;
}

webshell::Icon default_window_icon() {
    const auto pixels = embedded::window_icon_rgba();
    // The shell reads width * height * 4 bytes from the span; a wrong file would be read past
    // its end.
    if (pixels.size() != std::size_t{WINDOW_ICON_SIZE} * WINDOW_ICON_SIZE * RGBA_BYTES) {
        throw FatalError("the compiled-in window icon has " + std::to_string(pixels.size()) +
                         " bytes, not 32 x 32 RGBA pixels");
    }
    return webshell::Icon{.rgba = pixels, .width = WINDOW_ICON_SIZE, .height = WINDOW_ICON_SIZE};
}

}  // namespace

webshell::AssetTable embedded_assets() {
    webshell::AssetTable table;
    table.entries.emplace(LOADING_PAGE_PATH, embedded::loading_index_html());
    return table;
}

webshell::Config build_configuration(webshell::AssetTable assets) {
    webshell::Config config;

    // Everything not set here keeps its default: no declared window (the setup hook creates the
    // one window), no content-security policy, no prototype freezing, no global scripting API,
    // file serving off with an empty scope, plain bridge mode, no extra headers, no tray icon,
    // no plugin settings.
    config.identity = webshell::Identity{
        .product_name = PRODUCT_NAME,
        .version = VERSION,
        .identifier = IDENTIFIER,
        .main_binary_name = std::nullopt,
        .earlier_program_name = earlier_program_name(),
    };
    config.build.frontend_dist = FRONTEND_DIST;
    config.bundle.icons.assign(std::begin(ICON_FILES), std::end(ICON_FILES));

    config.package = package_info();
    config.default_window_icon = default_window_icon();
    config.permissions = build_permission_tables();
    config.assets = std::move(assets);
    config.page_names = webshell::PageNames{
        .app_scheme = std::string(APP_SCHEME),
        .call_channel = std::string(PAGE_CALL_CHANNEL),
    };
    return config;
}

}  // namespace corvessa
