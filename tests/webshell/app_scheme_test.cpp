// The application-local scheme: exact keys served as stored, everything else not found, and a
// page that gets nothing of the shell's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_harness.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";
// Bytes a server might be tempted to touch: UTF-8, tabs, a trailing blank line.
constexpr std::string_view DATA = "exact bytes\n\t\xc3\xa9t\xc3\xa9 \xe2\x80\xa6\n\n";
constexpr std::string_view NESTED = "{\"deep\": true}";

// What a fetch from the page reports: "<status>|<content type, or - for a failure>|<body as
// JSON>". JSON, because a
// document title collapses white space.
std::string fetch_script(const std::string& path) {
    return "fetch('" + path +
           "').then(r => r.text().then(t => document.title = r.status + '|' + "
           "(r.ok ? r.headers.get('content-type') : '-') + '|' + JSON.stringify(t)))"
           ".catch(e => document.title = 'error|' + e)";
}

// JSON.stringify of a text made of printable characters, tabs and line feeds.
std::string json_quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

struct FetchCase {
    const char* path;
    std::string expected_title;
};

TEST(AppScheme, ServesExactKeysAsStoredAndNothingElse) {
    const std::vector<FetchCase> cases = {
        {"/data.txt", "200|text/plain|" + json_quoted(DATA)},
        {"/nested/deep.json", "200|application/json|" + json_quoted(NESTED)},
        // The query is not part of the key.
        {"/data.txt?v=2", "200|text/plain|" + json_quoted(DATA)},
        {"/missing.txt", "404|-|\"Not Found\""},
        {"/DATA.txt", "404|-|\"Not Found\""},
        {"/data.txt/", "404|-|\"Not Found\""},
        {"/nested", "404|-|\"Not Found\""},
        {"/", "404|-|\"Not Found\""},
    };
    std::vector<std::string> titles;
    std::string index_title;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        for (const auto& c : cases) {
            // Reset first, so every case waits for its own answer.
            ASSERT_TRUE(eval_and_wait_for_title(window, "document.title = 'waiting'", "waiting"));
            ASSERT_TRUE(window.eval(fetch_script(c.path)).ok());
            wait_until([&] { return page_title(window) != "waiting"; });
            titles.push_back(page_title(window));
        }
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX},
                                           {"/data.txt", DATA},
                                           {"/nested/deep.json", NESTED}}),
                              open_main_window, drive)
                    .ok());
    ASSERT_EQ(titles.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(titles[i], cases[i].expected_title) << cases[i].path;
    }
}

TEST(AppScheme, PagesAreServedWithoutPolicyAndGetNothingOfTheShell) {
    // Each probe sets the title to what the page finds.
    struct Probe {
        const char* what;
        const char* script;
        const char* expected;
    };
    const std::vector<Probe> probes = {
        {"no policy header on the page",
         "fetch('/index.html').then(r => r.text().then(t => document.title = "
         "String(r.headers.get('content-security-policy')) + '|' + t))",
         "null|<!doctype html><title>index</title><p>index</p>"},
        {"no policy in the document",
         "document.title = String(document.querySelectorAll('meta[http-equiv]').length)", "0"},
        {"a secure origin", "document.title = String(window.isSecureContext)", "true"},
        {"its own origin", "document.title = location.origin", "corvessa://localhost"},
        {"prototypes not frozen", "document.title = String(Object.isFrozen(Object.prototype))",
         "false"},
        {"no message handlers of the shell",
         "document.title = String(typeof window.webkit === 'undefined' || "
         "Object.keys(window.webkit.messageHandlers).length === 0)",
         "true"},
    };
    std::vector<std::string> titles;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        for (const auto& probe : probes) {
            ASSERT_TRUE(eval_and_wait_for_title(window, "document.title = 'waiting'", "waiting"));
            ASSERT_TRUE(window.eval(probe.script).ok());
            wait_until([&] { return page_title(window) != "waiting"; });
            titles.push_back(page_title(window));
        }
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}}), open_main_window, drive).ok());
    ASSERT_EQ(titles.size(), probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(titles[i], probes[i].expected) << probes[i].what;
    }
}

}  // namespace
}  // namespace webshell::testing
