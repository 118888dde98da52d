// Where the WinHTTP client goes after a redirect: the Location resolved against the URL that
// answered with it.

#include <gtest/gtest.h>

#include <string>

#include "http/win32/redirect_target.hpp"

namespace {

struct Case {
    const char* base;
    const char* location;
    const char* expected;
};

TEST(RedirectTarget, ResolvesEveryFormOfLocation) {
    const Case cases[] = {
        // Absolute URLs are taken as they are, whatever their scheme.
        {"http://127.0.0.1:8000/api/health", "http://127.0.0.1:9000/x?y",
         "http://127.0.0.1:9000/x?y"},
        {"http://127.0.0.1:8000/api/health", "ftp://host/file", "ftp://host/file"},
        {"http://127.0.0.1:8000/a", "HTTPS://other/", "HTTPS://other/"},
        // Same scheme, other authority.
        {"http://127.0.0.1:8000/api/health", "//localhost:8001/up", "http://localhost:8001/up"},
        // Absolute paths keep the origin.
        {"http://127.0.0.1:8000/api/health", "/ready", "http://127.0.0.1:8000/ready"},
        {"http://127.0.0.1:8000/api/health?x=1", "/a/./b/../c", "http://127.0.0.1:8000/a/c"},
        // Relative paths are taken from the base's folder.
        {"http://127.0.0.1:8000/api/health", "ready", "http://127.0.0.1:8000/api/ready"},
        {"http://127.0.0.1:8000/api/health", "../up", "http://127.0.0.1:8000/up"},
        {"http://127.0.0.1:8000/api/health", "../../../up", "http://127.0.0.1:8000/up"},
        {"http://127.0.0.1:8000/api/", ".", "http://127.0.0.1:8000/api/"},
        {"http://127.0.0.1:8000", "ready", "http://127.0.0.1:8000/ready"},
        {"http://127.0.0.1:8000/api/health", "a:b/c", "a:b/c"},
        {"http://127.0.0.1:8000/api/health", "./a:b", "http://127.0.0.1:8000/api/a:b"},
        // Queries: a query alone replaces the base's query; a path drops it.
        {"http://127.0.0.1:8000/api/health?old", "?new=1",
         "http://127.0.0.1:8000/api/health?new=1"},
        {"http://127.0.0.1:8000/api/health?old", "next?x", "http://127.0.0.1:8000/api/next?x"},
        // Fragments never reach the server.
        {"http://127.0.0.1:8000/api/health", "/ready#top", "http://127.0.0.1:8000/ready"},
        {"http://127.0.0.1:8000/api/health?q", "#top", "http://127.0.0.1:8000/api/health?q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::win32::resolve_redirect(c.base, c.location), c.expected)
            << c.base << " + " << c.location;
    }
}

TEST(RedirectTarget, RemovesDotSegments) {
    const Case cases[] = {
        {"", "/a/b/c/./../../g", "/a/g"},
        {"", "/mid/content=5/../6", "/mid/6"},
        {"", "/..", "/"},
        {"", "/a/..", "/"},
        {"", "/a/b/.", "/a/b/"},
        {"", "/a//b", "/a//b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http::win32::remove_dot_segments(c.location), c.expected) << c.location;
    }
}

}  // namespace
