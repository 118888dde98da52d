/*
 * Pins down the configuration the shell is built from and the loading page embedded in it. The
 * Configuration tests share a fixture that runs build_configuration on the embedded assets and
 * then compare identity, settings, package data, icon and permissions with literal values, so a
 * deliberate change to one of these has to be made here too. The EmbeddedAssets tests take the
 * asset table directly and check its page against the file on disk, the placeholder colours and
 * the expected markup. The small helpers turn the page's bytes into text and read colours out of
 * its CSS.
 */
#include "config/configuration.hpp"
#include "config/loading_look.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "test_files.hpp"

namespace {

using webshell::SemVer;

// Copies nothing: the view is valid only as long as the bytes behind the span.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which the bytes of the page's UTF-8 ellipsis would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// GoogleTest constructs the fixture anew for each test, so every TEST_F sees a freshly built
// configuration.
class Configuration : public testing::Test {
  protected:
    webshell::Config config = corvessa::build_configuration(corvessa::embedded_assets());
};

TEST_F(Configuration, Identity) {
    EXPECT_EQ(config.identity.product_name, "corvessa");
    EXPECT_EQ(config.identity.version, "2.4.2");
    EXPECT_EQ(config.identity.identifier, "com.corvessa.app");
    EXPECT_FALSE(config.identity.main_binary_name.has_value());
    // The folders of Corvessa's earlier versions are its own to carry over.
    EXPECT_EQ(config.identity.earlier_program_name, std::optional<std::string>("corvessa"));
}

// The shell serves the loading page as "corvessa://localhost/index.html" and pages call through
// the channel named "corvessa": both names come from the record, and the shell takes them.
TEST_F(Configuration, NamesTheAppSchemeAndThePageCallChannel) {
    EXPECT_EQ(config.page_names, (webshell::PageNames{"corvessa", "corvessa"}));
    EXPECT_TRUE(webshell::check_page_names(config.page_names).ok());
}

TEST_F(Configuration, ApplicationSettingsDeclareNothing) {
    const auto& app = config.app;
    // The setup hook builds the main window in code, so none is declared here.
    EXPECT_TRUE(app.windows.empty());
    EXPECT_FALSE(app.security.csp.has_value());
    EXPECT_FALSE(app.security.dev_csp.has_value());
    EXPECT_FALSE(app.security.freeze_prototype);
    EXPECT_FALSE(app.security.asset_protocol_enabled);
    EXPECT_TRUE(app.security.asset_protocol_scope.empty());
    EXPECT_FALSE(app.security.isolation_pattern);
    EXPECT_TRUE(app.security.extra_headers.empty());
    EXPECT_FALSE(app.with_global_api);
    EXPECT_FALSE(app.tray_icon);
    EXPECT_FALSE(app.macos_private_api);
    EXPECT_FALSE(app.linux_switches);
    EXPECT_TRUE(config.plugins.empty());
}

TEST_F(Configuration, BuildAndPackagingSettings) {
    EXPECT_EQ(config.build.frontend_dist, "loading");
    EXPECT_FALSE(config.build.dev_url.has_value());
    EXPECT_TRUE(config.build.before_commands.empty());

    // Only these two packaging values are carried: the binding names every member there is.
    const auto& [icons, webview_install_mode] = config.bundle;
    EXPECT_EQ(icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                               "icons/128x128@2x.png", "icons/icon.icns",
                                               "icons/icon.ico"}));
    EXPECT_EQ(webview_install_mode, "download-bootstrapper-silent");
}

TEST_F(Configuration, PackageInformation) {
    const auto& package = config.package;
    // The lower-case product word; the title "Corvessa" belongs to the window and the page.
    EXPECT_EQ(package.name, "corvessa");
    EXPECT_NE(package.name, "Corvessa");
    EXPECT_EQ(package.version, (SemVer{2, 4, 2, "", ""}));
    EXPECT_TRUE(package.version < *SemVer::parse("2.4.3"));
    // A pre-release sorts below its release, so 2.4.2-rc.1 comes before 2.4.2 although the three
    // numbers are equal.
    EXPECT_TRUE(package.version > *SemVer::parse("2.4.2-rc.1"));
    EXPECT_TRUE(package.version > *SemVer::parse("2.4.1"));
    // An assertion that stops the test, because front() on an empty vector is undefined.
    ASSERT_EQ(package.authors.size(), 1u);
    EXPECT_FALSE(package.authors.front().empty());
    EXPECT_EQ(package.description, "Corvessa desktop shell");
}

TEST_F(Configuration, DefaultWindowIconIs32By32OpaqueRgba) {
    const auto& icon = config.default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 x 32 pixels of 4 bytes each make 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Alpha is the fourth byte of each pixel, so the walk visits 3, 7, 11 and so on up to 4095.
    // Dividing the index by 4 names the pixel: byte 7 belongs to pixel 1.
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
        ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
    }
    // The pixels are the committed raw file, byte for byte.
    const auto on_disk = read_source_file("icons/window-icon-32x32.rgba");
    EXPECT_TRUE(std::ranges::equal(icon.rgba, on_disk));
}

TEST_F(Configuration, CarriesTheAssetTableItIsGiven) {
    ASSERT_EQ(config.assets.entries.size(), 1u);
    EXPECT_TRUE(config.assets.entries.contains("/index.html"));

    // Static storage because the table holds only a span: the bytes have to outlive every table
    // that refers to them.
    static const std::uint8_t other[] = {'x'};
    webshell::AssetTable table;
    table.entries.emplace("/other.html", std::span<const std::uint8_t>(other));
    const auto built = corvessa::build_configuration(std::move(table));
    ASSERT_EQ(built.assets.entries.size(), 1u);
    EXPECT_EQ(built.assets.entries.begin()->first, "/other.html");
    // Compares addresses, not contents: the built configuration must point at the very bytes it
    // was given.
    EXPECT_EQ(built.assets.entries.begin()->second.data(), other);
}

TEST_F(Configuration, CarriesTheMainWindowGrants) {
    const auto& tables = config.permissions;
    // An exact count, so adding or removing a grant means changing this number as well.
    EXPECT_EQ(tables.grants.size(), 92u);
    EXPECT_TRUE(tables.denies.empty());
    EXPECT_TRUE(webshell::check_permission(tables, "window.inner_size", "main", "main",
                                           webshell::AppLocal{})
                    .allowed);
    // The deny list is empty, so this refusal needs no deny entry: a command that is not granted
    // is refused.
    EXPECT_FALSE(
        webshell::check_permission(tables, "window.set_title", "main", "main", webshell::AppLocal{})
            .allowed);
}

TEST(EmbeddedAssets, HoldOnlyTheLoadingPageAsOnDisk) {
    const auto assets = corvessa::embedded_assets();
    ASSERT_EQ(assets.entries.size(), 1u);
    const auto entry = assets.entries.find("/index.html");
    // Stops the test here, since the entry is dereferenced below.
    ASSERT_NE(entry, assets.entries.end());
    EXPECT_TRUE(assets.global_hashes.empty());
    EXPECT_TRUE(assets.html_hashes.empty());

    const auto on_disk = read_source_file("loading/index.html");
    // Differing lengths count as unequal too, so a truncated copy fails as well as an altered one.
    EXPECT_TRUE(std::ranges::equal(entry->second, on_disk));
}

// The colour written right after `prefix` in `page` as 0xRRGGBB ("#rgb" or "#rrggbb"), or
// nullopt when the page has no such declaration.
std::optional<std::uint32_t> css_colour_after(std::string_view page, std::string_view prefix) {
    // Only the first occurrence counts. The prefix has to end with the "#", or the digit run below
    // would be empty and the result nullopt.
    const auto at = page.find(prefix);
    if (at == page.npos) {
        return std::nullopt;
    }
    auto digits = page.substr(at + prefix.size());
    // Cuts at the first character that is not a hex digit: "1e1e1e; color" becomes "1e1e1e". When
    // nothing but digits follows, the search gives npos and the whole rest is kept.
    digits = digits.substr(0, digits.find_first_not_of("0123456789abcdefABCDEF"));
    std::string six(digits);
    if (six.size() == 3) {
        // Doubles each digit as CSS does for the short form: "444" becomes "444444", which is
        // 0x444444.
        six = {six[0], six[0], six[1], six[1], six[2], six[2]};
    }
    // Other lengths, such as the eight digits of a colour with alpha, are not read as a colour.
    if (six.size() != 6) {
        return std::nullopt;
    }
    // Cannot throw: the text is exactly six hex digits, at most 0xFFFFFF.
    return static_cast<std::uint32_t>(std::stoul(six, nullptr, 16));
}

TEST(EmbeddedAssets, TheWindowsPlaceholderHasTheLoadingPagesColours) {
    // The asset table is a temporary that is gone after this statement. The view stays usable
    // because the table's spans refer to bytes it does not own.
    const auto page = as_text(corvessa::embedded_assets().entries.at("/index.html"));
    // A declaration missing from the page gives nullopt, which equals no colour, so the comparison
    // fails instead of passing unnoticed.
    EXPECT_EQ(css_colour_after(page, "background: #"), corvessa::LOADING_LOOK.background);
    EXPECT_EQ(css_colour_after(page, "border: 3px solid #"), corvessa::LOADING_LOOK.ring);
    EXPECT_EQ(css_colour_after(page, "border-top-color: #"), corvessa::LOADING_LOOK.arc);
}

TEST(EmbeddedAssets, LoadingPageContent) {
    const auto page = as_text(corvessa::embedded_assets().entries.at("/index.html"));
    // For the searches that must not depend on case: "<SCRIPT" has to be found as well as
    // "<script". The texts looked up in it must therefore be lower case themselves.
    const auto lower = lower_case(page);

    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("<html lang=\"en\">"), page.npos);
    EXPECT_NE(page.find("<meta charset=\"UTF-8\">"), page.npos);
    EXPECT_NE(page.find("<title>Corvessa</title>"), page.npos);

    // The row holds the spinner, then the text, which ends in one U+2026 (UTF-8 E2 80 A6).
    const auto row = page.find("<div class=\"row\">");
    const auto spinner = page.find("<div class=\"spinner\"></div>");
    // The "<" after \xA6 also ends the escape; a hex digit there would be read as part of it.
    const auto text = page.find("<span>Starting\xE2\x80\xA6</span>");
    // npos is the largest size_t, so a missing piece has to stop the test before the offsets are
    // compared as source order.
    ASSERT_NE(row, page.npos);
    ASSERT_NE(spinner, page.npos);
    ASSERT_NE(text, page.npos);
    EXPECT_LT(row, spinner);
    EXPECT_LT(spinner, text);
    // Three ASCII dots anywhere in the page fail this, not just in the visible text.
    EXPECT_EQ(page.find("..."), page.npos);

    // The look: dark page, centred row, a 28 px ring whose light top arc turns every 0.8 s.
    for (const char* declaration :
         {"html, body {",
          "height: 100%;",
          "margin: 0;",
          "display: flex;",
          "align-items: center;",
          "justify-content: center;",
          "font-family: system-ui, -apple-system, \"Segoe UI\", sans-serif;",
          "background: #1e1e1e;",
          "color: #e6e6e6;",
          ".spinner {",
          "width: 28px;",
          "height: 28px;",
          "border: 3px solid #444;",
          "border-top-color: #e6e6e6;",
          "border-radius: 50%;",
          "animation: spin 0.8s linear infinite;",
          "margin-right: 12px;",
          ".row {",
          "@keyframes spin {",
          "to { transform: rotate(360deg); }"}) {
        // Matches the exact spelling, spaces included: "margin:0;" in the page would fail although
        // it means the same.
        EXPECT_NE(page.find(declaration), page.npos) << declaration;
    }

    // Self-contained: one inline style element, no script, nothing fetched, no policy.
    EXPECT_EQ(lower.find("<style>"), lower.rfind("<style>"));
    // Needed beside the check above, which also holds when there is no style element at all, since
    // both searches then return npos.
    EXPECT_NE(lower.find("<style>"), lower.npos);
    for (const char* absent : {"<script", "<link", "<img", "src=", "href=", "url(", "@import",
                               "@font-face", "content-security-policy", "http-equiv"}) {
        // A plain text search over the whole page, so even a comment in it that mentions one of
        // these fails the test.
        EXPECT_EQ(lower.find(absent), lower.npos) << absent;
    }
}

}  // namespace
