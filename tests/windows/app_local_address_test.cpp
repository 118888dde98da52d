// The application-local origin as WebView2 carries it, and back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "webshell/win32/app_local_address.hpp"

namespace webshell::win32 {
namespace {

// The name given to the constructor is the scheme in the shell's form and the first label of the
// host in the engine's form.
TEST(AppLocalAddress, MovesOnlyTheApplicationLocalOriginBothWays) {
    const AppLocalAddress address("corvessa");
    struct Case {
        const char* shell;   // as the shell writes it
        const char* engine;  // as the engine carries it
        const char* back;    // the engine's form back in the shell's
    };
    const Case moved[] = {
        {"corvessa://localhost/index.html", "https://corvessa.localhost/index.html",
         "corvessa://localhost/index.html"},
        {"corvessa://localhost/a/b.css?x=1#top", "https://corvessa.localhost/a/b.css?x=1#top",
         "corvessa://localhost/a/b.css?x=1#top"},
        {"corvessa://localhost", "https://corvessa.localhost/", "corvessa://localhost/"},
    };
    for (const auto& c : moved) {
        EXPECT_EQ(address.to_engine_url(c.shell), c.engine) << c.shell;
        EXPECT_EQ(address.from_engine_url(c.engine), c.back) << c.engine;
    }
    // Scheme and host compare without regard to case, as URL parsing normalises them.
    EXPECT_EQ(address.from_engine_url("HTTPS://Corvessa.LocalHost/index.html"),
              "corvessa://localhost/index.html");

    // Every other address passes untouched, look-alikes included.
    for (const char* other : {
             "http://127.0.0.1:8000/",
             "https://example.com/",
             "https://corvessa.localhost.example.com/",
             "https://corvessa.localhost:8443/",
             "https://user@corvessa.localhost/",
             "http://corvessa.localhost/",
             "corvessa://localhostx/",
             "about:blank",
             "",
         }) {
        EXPECT_EQ(address.to_engine_url(other), other);
        EXPECT_EQ(address.from_engine_url(other), other);
    }
}

// Query and fragment are cut off, and an address without a path gives "/".
TEST(AppLocalAddress, AssetPathsComeOnlyFromTheEngineOrigin) {
    const AppLocalAddress address("corvessa");
    struct Case {
        const char* engine_url;
        // No value means that the address lies outside the engine's origin. Whether an asset
        // exists is not asked: "/missing.png" is still returned as a path.
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"https://corvessa.localhost/index.html", "/index.html"},
        {"https://corvessa.localhost/index.html?v=2#x", "/index.html"},
        {"https://corvessa.localhost/", "/"},
        {"https://corvessa.localhost", "/"},
        {"https://corvessa.localhost/missing.png", "/missing.png"},
        {"https://corvessa.localhost.evil/index.html", std::nullopt},
        {"http://127.0.0.1:8000/index.html", std::nullopt},
        {"corvessa://localhost/index.html", std::nullopt},
    };
    for (const auto& c : cases) {
        // The shell's own form is refused as well, so an address must be passed as the engine
        // carries it, without converting it back first.
        EXPECT_EQ(address.asset_path_of(c.engine_url), c.path) << c.engine_url;
    }
}

}  // namespace
}  // namespace webshell::win32
