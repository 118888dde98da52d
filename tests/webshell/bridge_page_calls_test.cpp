// Page calls apart from the engine: the origin a call is judged by, the permission check before
// anything else, and the answers of the handled operations.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <variant>

#include "bridge_test_support.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell {

void PrintTo(const CallAnswer& answer, std::ostream* out) {
    if (const auto* resolved = std::get_if<Resolved>(&answer)) {
        *out << "resolved " << resolved->json;
    } else {
        *out << "rejected \"" << std::get<Rejected>(answer).message << "\"";
    }
}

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

struct CallCase {
    const char* name;
    std::string message;
    std::string window_label;
    CallOrigin origin;
    CallAnswer expected;
};

void PrintTo(const CallCase& call, std::ostream* out) {
    *out << call.name;
}

const CallOrigin LOADING_PAGE = AppLocal{};
const CallOrigin BACKEND_PAGE = Remote{"http://127.0.0.1:8000/"};
const std::string INVALID_CALL =
    "Invalid call: expected an object with the command's name in \"cmd\"";

class PageCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(PageCallTest, Answers) {
    static const PermissionTables tables = main_window_tables();
    const FixedCallContext context;
    const CallCase& call = GetParam();
    const CallSite site{call.window_label, call.window_label, call.origin};
    EXPECT_EQ(answer_page_call(tables, call.message, site, context), call.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Permissions, PageCallTest,
    ::testing::Values(
        CallCase{"GrantedAndHandled", call_message("window.inner_size"), "main", LOADING_PAGE,
                 Resolved{R"({"width":1280,"height":800})"}},
        CallCase{"GrantedWithoutArgs", R"({"cmd":"window.inner_size","id":7})", "main",
                 LOADING_PAGE, Resolved{R"({"width":1280,"height":800})"}},
        CallCase{"GrantedWithNullArgs", R"({"cmd":"window.inner_size","args":null})", "main",
                 LOADING_PAGE, Resolved{R"({"width":1280,"height":800})"}},
        CallCase{"NotGranted", call_message("window.set_title", R"({"title":"x"})"), "main",
                 LOADING_PAGE, Rejected{"Command window.set_title not allowed by ACL"}},
        CallCase{"LogWriteOnTheLoadingPage", call_message("log.write"), "main", LOADING_PAGE,
                 Rejected{"Command log.write not allowed by ACL"}},
        CallCase{"LogWriteOnTheBackendPage", call_message("log.write"), "main", BACKEND_PAGE,
                 Rejected{"Command log.write not allowed by ACL"}},
        CallCase{"RemotePage", call_message("window.inner_size"), "main", BACKEND_PAGE,
                 Rejected{"Command window.inner_size not allowed by ACL"}},
        CallCase{"RemotePageClaimingToBeLocal",
                 R"({"cmd":"window.inner_size","args":{},"id":1,"origin":"corvessa://localhost",)"
                 R"("url":"corvessa://localhost/index.html","label":"main"})",
                 "main", BACKEND_PAGE, Rejected{"Command window.inner_size not allowed by ACL"}},
        CallCase{"OtherWindow", call_message("window.inner_size"), "settings", LOADING_PAGE,
                 Rejected{"Command window.inner_size not allowed by ACL"}},
        CallCase{"UnknownOperationOfAKnownModule", call_message("window.explode"), "main",
                 LOADING_PAGE, Rejected{"Command window.explode not allowed by ACL"}},
        CallCase{"UnknownModule", call_message("backend.restart"), "main", LOADING_PAGE,
                 Rejected{"Command backend.restart not found"}},
        CallCase{"NameWithoutModule", call_message("frobnicate"), "main", LOADING_PAGE,
                 Rejected{"Command frobnicate not found"}},
        CallCase{"UnknownNameOnARemotePage", call_message("frobnicate"), "main", BACKEND_PAGE,
                 Rejected{"Command frobnicate not found"}},
        CallCase{"GrantedButNotHandled", call_message("event.listen"), "main", LOADING_PAGE,
                 Rejected{"Command event.listen not found"}},
        CallCase{"GrantedTrayButNotHandled", call_message("tray.new"), "main", LOADING_PAGE,
                 Rejected{"Command tray.new not found"}},
        // The check comes first: a refused call learns nothing about its arguments.
        CallCase{"RefusedWithBadArgs", R"({"cmd":"window.set_title","args":42})", "main",
                 LOADING_PAGE, Rejected{"Command window.set_title not allowed by ACL"}},
        CallCase{"GrantedWithBadArgs", R"({"cmd":"window.inner_size","args":[1]})", "main",
                 LOADING_PAGE,
                 Rejected{"Invalid arguments for command window.inner_size: \"args\" must be an "
                          "object"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Malformed, PageCallTest,
    ::testing::Values(
        CallCase{"NotJson", "window.inner_size", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        CallCase{"Empty", "", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        CallCase{"String", R"("window.inner_size")", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        CallCase{"Array", R"(["window.inner_size"])", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        CallCase{"NoCommand", R"({"args":{},"id":1})", "main", LOADING_PAGE,
                 Rejected{INVALID_CALL}},
        CallCase{"NumericCommand", R"({"cmd":5})", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        CallCase{"ObjectCommand", R"({"cmd":{"name":"app.name"}})", "main", LOADING_PAGE,
                 Rejected{INVALID_CALL}},
        CallCase{"EmbeddedNul", std::string("{\"cmd\":\"app.name\"}\0x", 19), "main", LOADING_PAGE,
                 Rejected{INVALID_CALL}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    AppAndWindow, PageCallTest,
    ::testing::Values(CallCase{"AppName", call_message("app.name"), "main", LOADING_PAGE,
                               Resolved{R"("corvessa")"}},
                      CallCase{"AppVersion", call_message("app.version"), "main", LOADING_PAGE,
                               Resolved{R"("2.4.2")"}},
                      CallCase{"AppIdentifier", call_message("app.identifier"), "main",
                               LOADING_PAGE, Resolved{R"("com.corvessa.app")"}},
                      CallCase{"ShellVersion", call_message("app.shell_version"), "main",
                               LOADING_PAGE, Resolved{R"("1.0.0")"}},
                      CallCase{"InnerPosition", call_message("window.inner_position"), "main",
                               LOADING_PAGE, Resolved{R"({"x":10,"y":20})"}},
                      CallCase{"OuterPosition", call_message("window.outer_position"), "main",
                               LOADING_PAGE, Resolved{R"({"x":5,"y":0})"}},
                      CallCase{"OuterSize", call_message("window.outer_size"), "main", LOADING_PAGE,
                               Resolved{R"({"width":1290,"height":825})"}},
                      CallCase{"ScaleFactor", call_message("window.scale_factor"), "main",
                               LOADING_PAGE, Resolved{"1.0"}},
                      CallCase{"IsFocused", call_message("window.is_focused"), "main", LOADING_PAGE,
                               Resolved{"true"}},
                      CallCase{"IsMaximized", call_message("window.is_maximized"), "main",
                               LOADING_PAGE, Resolved{"false"}},
                      CallCase{"IsDecorated", call_message("window.is_decorated"), "main",
                               LOADING_PAGE, Resolved{"true"}},
                      CallCase{"Title", call_message("window.title"), "main", LOADING_PAGE,
                               Resolved{R"("Corvessa")"}},
                      CallCase{"AllWindows", call_message("window.get_all_windows"), "main",
                               LOADING_PAGE, Resolved{R"(["main"])"}},
                      CallCase{"AllWebviews", call_message("webview.get_all_webviews"), "main",
                               LOADING_PAGE,
                               Resolved{R"([{"label":"main","window_label":"main"}])"}},
                      CallCase{"WebviewSize", call_message("webview.size"), "main", LOADING_PAGE,
                               Resolved{R"({"width":1280,"height":800})"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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
