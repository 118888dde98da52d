/*
 * Checks, from tables of literal inputs and without a window or event loop, how page URLs are
 * built, how media types follow from paths and which URLs count as the shell's own.
 */
#include "webshell/app_origin.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace webshell {
namespace {

// One or two leading slashes collapse into the single slash after the host, so "//index.html"
// gives the same URL as "index.html". Query and fragment are kept, and an empty path gives the
// root.
TEST(AppOrigin, PageUrlsLieOnTheAppLocalOrigin) {
    const struct {
        std::string_view relative;
        std::string_view url;
    } cases[] = {
        {"index.html", "corvessa://localhost/index.html"},
        {"/index.html", "corvessa://localhost/index.html"},
        {"//index.html", "corvessa://localhost/index.html"},
        {"nested/page.html?x=1#top", "corvessa://localhost/nested/page.html?x=1#top"},
        {"", "corvessa://localhost/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_page_url("corvessa", c.relative), c.url) << c.relative;
    }
}

// Case is ignored, so "/INDEX.HTM" is text/html. A name with no dot, a trailing dot or an unlisted
// ending such as "zst" falls back to application/octet-stream.
TEST(AppOrigin, MediaTypesFollowTheExtension) {
    const struct {
        std::string_view path;
        std::string_view type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/INDEX.HTM", "text/html"},
        {"/app.js", "text/javascript"},
        {"/style.css", "text/css"},
        {"/data.json", "application/json"},
        {"/icon.svg", "image/svg+xml"},
        {"/blob", "application/octet-stream"},
        {"/dir.d/blob", "application/octet-stream"},
        {"/archive.tar.zst", "application/octet-stream"},
        {"/trailing.", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media_type_for_path(c.path), c.type) << c.path;
    }
}

// The shell's own pages: every address of the app scheme or of the asset protocol, by its scheme
// in any case.
TEST(AppOrigin, ShellPagesAreTheAppSchemesAndTheAssetProtocols) {
    // The whole scheme up to the colon must match: "corvessax" and "corvess" miss by one letter,
    // and the name as host or in the path does not count. "Asset:picture.png" passes without
    // slashes, while "corvessa" without a colon fails.
    const struct {
        std::string_view url;
        bool shell_page;
    } cases[] = {
        {"corvessa://localhost/index.html", true},
        {"corvessa://elsewhere/", true},
        {"CORVESSA://localhost/index.html", true},
        {"asset://localhost/picture.png", true},
        {"Asset:picture.png", true},
        {"corvessax://localhost/", false},
        {"corvess://localhost/", false},
        {"http://corvessa:8000/", false},
        {"http://127.0.0.1:8000/corvessa://", false},
        {"corvessa", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_shell_page("corvessa", c.url), c.shell_page) << c.url;
    }
}

}  // namespace
}  // namespace webshell
