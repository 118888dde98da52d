// Page calls apart from the engine: the origin a call is judged by, the permission check before
// anything else, and the answers of the handled operations.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <variant>

#include "bridge_test_support.hpp"
#include "page_call_cases.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell {
namespace testing {
namespace {

bool is_app_local(const CallOrigin& origin) {
    return std::holds_alternative<AppLocal>(origin);
}

struct OriginCase {
    const char* url;
    bool app_local;
};

TEST(PageOrigin, OnlyTheAppSchemeOnItsHostIsApplicationLocal) {
    const OriginCase cases[] = {
        {"corvessa://localhost/index.html", true},
        {"corvessa://localhost/", true},
        {"CORVESSA://localhost/index.html", true},  // schemes compare without case
        {"corvessa://localhost/index.html?x=1#top", true},
        {"corvessa://other/index.html", false},
        {"corvessa:index.html", false},
        {"http://127.0.0.1:8000/", false},
        {"http://localhost/index.html", false},
        {"https://localhost/", false},
        {"about:blank", false},
        {"", false},  // nothing committed yet
        {"not a url", false},
    };
    for (const auto& [url, app_local] : cases) {
        const CallOrigin origin = origin_of_page("corvessa", url);
        EXPECT_EQ(is_app_local(origin), app_local) << url;
        if (!app_local) {
            EXPECT_EQ(std::get<Remote>(origin).url, url);
        }
    }
}

TEST(PageOrigin, SameOriginComparesSchemeHostAndPort) {
    EXPECT_TRUE(same_origin("http://127.0.0.1:8000/a", "http://127.0.0.1:8000/b#c"));
    EXPECT_TRUE(same_origin("corvessa://localhost/index.html", "corvessa://localhost/x?y"));
    EXPECT_FALSE(same_origin("http://127.0.0.1:8000/", "http://127.0.0.1:8001/"));
    EXPECT_FALSE(same_origin("http://127.0.0.1:8000/", "corvessa://localhost/index.html"));
    EXPECT_FALSE(same_origin("http://127.0.0.1/", "https://127.0.0.1/"));
    EXPECT_FALSE(same_origin("", "corvessa://localhost/index.html"));
}

// A remote page that starts a navigation to the app's own page keeps running until the new page
// commits; its calls must still be judged as remote.
TEST(CommittedPage, KeepsTheOldOriginUntilTheNextPageCommits) {
    CommittedPage page("corvessa");
    EXPECT_FALSE(is_app_local(page.origin()));

    page.committed("http://127.0.0.1:8000/");
    page.url_changed("corvessa://localhost/index.html");  // provisional
    EXPECT_EQ(page.url(), "http://127.0.0.1:8000/");
    EXPECT_FALSE(is_app_local(page.origin()));

    page.committed("corvessa://localhost/index.html");
    EXPECT_TRUE(is_app_local(page.origin()));

    page.url_changed("http://127.0.0.1:8000/");  // provisional again
    EXPECT_TRUE(is_app_local(page.origin()));
    page.committed("http://127.0.0.1:8000/");
    EXPECT_FALSE(is_app_local(page.origin()));

    // Changes inside the page (history state, fragments) are taken over.
    page.url_changed("http://127.0.0.1:8000/settings#top");
    EXPECT_EQ(page.url(), "http://127.0.0.1:8000/settings#top");
}

class PageCallTest : public ::testing::TestWithParam<PageCallCase> {};

TEST_P(PageCallTest, Answers) {
    static const PermissionTables tables = main_window_tables();
    const FixedCallContext context;
    const PageCallCase& call = GetParam();
    const CallSite site{call.window_label, call.window_label, call.origin};
    EXPECT_EQ(answer_page_call(tables, call.message, site, context), call.expected);
}

const auto CASE_NAME = [](const auto& param_info) { return std::string(param_info.param.name); };

INSTANTIATE_TEST_SUITE_P(Permissions, PageCallTest, ::testing::ValuesIn(permission_cases()),
                         CASE_NAME);
INSTANTIATE_TEST_SUITE_P(Malformed, PageCallTest, ::testing::ValuesIn(malformed_cases()),
                         CASE_NAME);
INSTANTIATE_TEST_SUITE_P(Hostile, PageCallTest, ::testing::ValuesIn(hostile_cases()), CASE_NAME);
INSTANTIATE_TEST_SUITE_P(AppAndWindow, PageCallTest, ::testing::ValuesIn(app_and_window_cases()),
                         CASE_NAME);
INSTANTIATE_TEST_SUITE_P(PortablePaths, PageCallTest, ::testing::ValuesIn(portable_path_cases()),
                         CASE_NAME);

TEST(PageCall, TitlesAreSentAsJsonStrings) {
    const PermissionTables tables = main_window_tables();
    FixedCallContext context;
    context.window_facts.title = "Say \"hi\"\\\n\xc3\xa9";
    const CallSite site{"main", "main", AppLocal{}};
    EXPECT_EQ(answer_page_call(tables, call_message("window.title"), site, context),
              CallAnswer(Resolved{"\"Say \\\"hi\\\"\\\\\\n\xc3\xa9\""}));
}

// Every operation the shell answers is one of the catalogue's, so none is unreachable through a
// misspelt name, and the read-only ones a page is expected to use are among them.
TEST(PageCall, HandledOperationsAreCatalogueOperations) {
    const auto catalogue = shell_catalogue();
    ASSERT_TRUE(catalogue.ok());
    std::set<std::string> handled;
    for (const Module& module : catalogue.value().modules()) {
        for (const std::string& operation : module.operations) {
            if (handles_operation(operation_name(module.name, operation))) {
                handled.insert(operation_name(module.name, operation));
            }
        }
    }
    const std::set<std::string> expected = {
        "app.name",
        "app.version",
        "app.identifier",
        "app.shell_version",
        "window.inner_position",
        "window.outer_position",
        "window.inner_size",
        "window.outer_size",
        "window.scale_factor",
        "window.is_maximized",
        "window.is_minimized",
        "window.is_fullscreen",
        "window.is_focused",
        "window.is_decorated",
        "window.is_resizable",
        "window.is_closable",
        "window.is_visible",
        "window.is_enabled",
        "window.is_always_on_top",
        "window.title",
        "window.get_all_windows",
        "webview.position",
        "webview.size",
        "webview.get_all_webviews",
        "path.resolve_directory",
        "path.resolve",
        "path.normalize",
        "path.join",
        "path.dirname",
        "path.basename",
        "path.extname",
        "path.is_absolute",
    };
    EXPECT_EQ(handled, expected);
    // Nothing that changes anything, and nothing of the log sink.
    EXPECT_FALSE(handles_operation("window.set_title"));
    EXPECT_FALSE(handles_operation("log.write"));
}

}  // namespace
}  // namespace testing
}  // namespace webshell
