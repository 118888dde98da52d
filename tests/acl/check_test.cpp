/*
 * Follows a page's call through the access control: capabilities are resolved against a catalogue
 * into permission tables, check_permission matches a call against those tables, and decide_call
 * turns the match into a verdict and an error text. The tests use a small catalogue built here, so
 * they don't depend on the shell's real modules. The helpers build the usual capability, resolve
 * it and run tables of calls; each test changes only the fields it is about.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/acl/acl.hpp"

namespace webshell {
namespace {

// A small catalogue: "notes" with a default set of two reads, and "admin" outside the core.
Catalogue demo_catalogue() {
    // Since "notes" is the only core module, "core:default" stands for the same two permissions as
    // "notes:default". Tests below use this overlap.
    const std::array<std::string_view, 1> core = {"notes"};
    auto catalogue = Catalogue::make(
        {
            {"notes", {"list", "read", "write", "erase"}, {"notes:allow-list", "notes:allow-read"}},
            {"admin", {"reset"}, {}},
        },
        core);
    EXPECT_TRUE(catalogue.ok());
    return catalogue.ok() ? std::move(catalogue).value() : Catalogue{};
}

// Resolves against a fresh demo catalogue. Bad input records a failure and yields empty tables,
// under which no call is allowed.
PermissionTables resolve(std::vector<Capability> capabilities) {
    auto tables = resolve_capabilities(demo_catalogue(), capabilities);
    EXPECT_TRUE(tables.ok()) << (tables.ok() ? "" : tables.error().text);
    return tables.ok() ? std::move(tables).value() : PermissionTables{};
}

// Makes a capability for windows labelled "main", with no webview patterns and no remote URLs. It
// leaves app_local at its default, which the tests rely on being true: those that want a
// remote-only capability switch it off themselves.
Capability capability(std::string identifier, std::vector<std::string> permissions) {
    Capability c;
    c.identifier = std::move(identifier);
    c.windows = {"main"};
    c.permissions = std::move(permissions);
    return c;
}

const CallOrigin LOCAL = AppLocal{};
const CallOrigin BACKEND = Remote{"http://127.0.0.1:8000/"};
const CallOrigin ELSEWHERE = Remote{"http://example.com/"};

struct CallCase {
    const char* operation;
    const char* window;
    const char* webview;
    CallOrigin origin;
    bool allowed;
};

// Runs each call and compares the outcome, naming the operation, labels and origin in the message
// because the failing row cannot be told from the source line.
void expect_calls(const PermissionTables& tables, std::initializer_list<CallCase> cases) {
    for (const CallCase& c : cases) {
        const CheckResult result =
            check_permission(tables, c.operation, c.window, c.webview, c.origin);
        EXPECT_EQ(result.allowed, c.allowed)
            << c.operation << " in " << c.window << "/" << c.webview << " from "
            << (std::holds_alternative<AppLocal>(c.origin) ? "app-local"
                                                           : std::get<Remote>(c.origin).url);
        // The grant list must be empty exactly when the call is refused. This matters for a denied
        // call too: a grant that matched but was overruled must not be handed back.
        EXPECT_EQ(result.grants.empty(), !c.allowed);
    }
}

TEST(PermissionCheck, MatchesOriginKindAndWindowOrWebviewLabel) {
    // The two capabilities overlap in window "main" but not in origin or operations, so each
    // refusal below can be traced to one condition. "local" may match by window or by webview
    // label; "remote" has only a window pattern.
    Capability local = capability("local", {"notes:default"});
    local.windows = {"main"};
    local.webviews = {"editor-*"};
    Capability remote = capability("remote", {"notes:allow-write"});
    remote.app_local = false;
    remote.remote_urls = {"http://127.0.0.1:8000/*"};
    remote.windows = {"main"};
    const PermissionTables tables = resolve({local, remote});

    // A pattern without a star must match the whole label, so "main" does not cover "mainx". The
    // write call in window "other" with webview "main" fails because "main" is a window pattern
    // there and is not tried on the webview label.
    expect_calls(tables, {
                             {"notes.read", "main", "main", LOCAL, true},
                             {"notes.list", "main", "main", LOCAL, true},
                             // Either label may carry the grant.
                             {"notes.read", "other", "editor-1", LOCAL, true},
                             {"notes.read", "other", "other", LOCAL, false},
                             {"notes.read", "mainx", "mainx", LOCAL, false},
                             // The origin kind must match as well as a label.
                             {"notes.read", "main", "main", BACKEND, false},
                             {"notes.write", "main", "main", BACKEND, true},
                             {"notes.write", "main", "main", ELSEWHERE, false},
                             {"notes.write", "main", "main", LOCAL, false},
                             {"notes.write", "other", "main", BACKEND, false},
                             // Not in any set or capability.
                             {"notes.erase", "main", "main", LOCAL, false},
                             {"admin.reset", "main", "main", LOCAL, false},
                             {"nowhere.reset", "main", "main", LOCAL, false},
                         });
}

TEST(PermissionCheck, DenyEntryWinsOverAnyGrant) {
    // The grant covers app-local pages and the backend's pages, the deny only the latter. For
    // notes.read from the backend both match and the deny wins; from an app-local page only the
    // grant matches.
    Capability grant = capability("grant", {"notes:default", "notes:allow-write"});
    Capability deny = capability("deny", {"notes:deny-read"});
    deny.app_local = false;
    deny.remote_urls = {"http://127.0.0.1:8000/*"};
    grant.remote_urls = {"http://127.0.0.1:8000/*"};
    const PermissionTables tables = resolve({grant, deny});

    // One denied operation for one remote pattern gives one entry. With app_local left on there
    // would be a second entry, and the app-local read below would be refused.
    ASSERT_EQ(tables.denies.size(), 1u);
    expect_calls(tables, {
                             // The deny entry covers only the backend's pages.
                             {"notes.read", "main", "main", BACKEND, false},
                             {"notes.read", "main", "main", LOCAL, true},
                             {"notes.list", "main", "main", BACKEND, true},
                         });
}

TEST(PermissionCheck, ReturnsEveryMatchingGrant) {
    Capability first = capability("first", {"notes:allow-read"});
    Capability second = capability("second", {"core:default"});
    // With "*" the second capability covers any window, while the first covers only "main". A read
    // in "main" therefore matches both rules, and a read in "other" matches just the second.
    second.windows = {"*"};
    const PermissionTables tables = resolve({first, second});

    EXPECT_EQ(check_permission(tables, "notes.read", "main", "", LOCAL).grants.size(), 2u);
    const CheckResult other = check_permission(tables, "notes.read", "other", "", LOCAL);
    ASSERT_EQ(other.grants.size(), 1u);
    // The addresses are compared: a result points at the rules inside the tables, so the tables
    // must outlive it. Rules of one operation follow the order of the capabilities, which puts the
    // second one's rule last.
    EXPECT_EQ(other.grants.front(), &tables.grants.at("notes.read").back());
}

TEST(ResolveCapabilities, GrantsEachOperationOncePerCapabilityAndOrigin) {
    // The four identifiers name notes.read four times and notes.list twice. Repeats within a
    // capability collapse, leaving two operations with one rule for each of the two origins.
    Capability overlapping = capability(
        "overlapping", {"notes:default", "core:default", "notes:allow-read", "notes:allow-read"});
    overlapping.remote_urls = {"http://127.0.0.1:8000/*"};
    const PermissionTables tables = resolve({overlapping});

    ASSERT_EQ(tables.grants.size(), 2u);
    const std::vector<AccessRule>& read = tables.grants.at("notes.read");
    ASSERT_EQ(read.size(), 2u);  // one app-local, one remote
    // The app-local rule comes before the remote one, and the test depends on that order.
    EXPECT_TRUE(std::holds_alternative<AppLocal>(read[0].origin));
    ASSERT_TRUE(std::holds_alternative<RemoteUrls>(read[1].origin));
    EXPECT_EQ(std::get<RemoteUrls>(read[1].origin).url.text(), "http://127.0.0.1:8000/*");
    EXPECT_TRUE(tables.denies.empty());
    // The tables carry the whole catalogue, including "admin", which has no grant. That is how
    // decide_call can tell a refused operation from one in an unknown module.
    EXPECT_EQ(tables.catalogue.modules().size(), 2u);
}

TEST(ResolveCapabilities, RejectsDefectiveCapabilities) {
    struct Case {
        const char* what;
        Capability capability;
        const char* message_part;
    };
    // Each capability starts out valid and has a single thing spoiled. Clearing the windows leaves
    // no label at all, because the helper sets no webviews; switching off app_local leaves no
    // origin, because it sets no remote URLs.
    Capability unknown = capability("unknown", {"notes:allow-fly"});
    Capability bad_window = capability("bad-window", {"notes:default"});
    bad_window.windows = {"main window"};
    Capability bad_webview = capability("bad-webview", {"notes:default"});
    bad_webview.webviews = {""};
    Capability bad_url = capability("bad-url", {"notes:default"});
    bad_url.remote_urls = {"http://a b/"};
    Capability no_labels = capability("no-labels", {"notes:default"});
    no_labels.windows.clear();
    Capability no_origin = capability("no-origin", {"notes:default"});
    no_origin.app_local = false;
    const Case cases[] = {
        {"unknown permission", unknown, "unknown permission \"notes:allow-fly\""},
        {"bad window pattern", bad_window, "invalid label pattern \"main window\""},
        {"bad webview pattern", bad_webview, "invalid label pattern \"\""},
        {"bad URL pattern", bad_url, "invalid URL pattern"},
        {"no labels", no_labels, "no window or webview"},
        {"no origin", no_origin, "covers no origin"},
    };
    for (const Case& c : cases) {
        const std::array capabilities = {c.capability};
        auto tables = resolve_capabilities(demo_catalogue(), capabilities);
        ASSERT_FALSE(tables.ok()) << c.what;
        // The message has to name the defect and, checked below, the capability that holds it, so
        // that one bad entry among several can be found.
        EXPECT_NE(tables.error().text.find(c.message_part), std::string::npos)
            << c.what << ": " << tables.error().text;
        EXPECT_NE(tables.error().text.find(c.capability.identifier), std::string::npos);
    }
}

TEST(DecideCall, NotFoundOutsideTheModulesNotAllowedWhenRefused) {
    const PermissionTables tables = resolve({capability("local", {"notes:default"})});
    struct Case {
        const char* operation;
        bool handled;
        CallVerdict verdict;
        const char* error;
    };
    // The expected order of the decision: an unknown module gives NotFound, then a missing grant
    // gives NotAllowed, and only then does the handled flag count. So "notes.fly" is NotAllowed
    // although nothing handles it, and a granted but unhandled "notes.read" is NotFound. An empty
    // name leaves two spaces in the message.
    const Case cases[] = {
        {"notes.read", true, CallVerdict::Dispatch, ""},
        {"notes.read", false, CallVerdict::NotFound, "Command notes.read not found"},
        {"notes.write", true, CallVerdict::NotAllowed, "Command notes.write not allowed by ACL"},
        {"notes.fly", false, CallVerdict::NotAllowed, "Command notes.fly not allowed by ACL"},
        {"admin.reset", true, CallVerdict::NotAllowed, "Command admin.reset not allowed by ACL"},
        // The application's own operations: it has none.
        {"greet", true, CallVerdict::NotFound, "Command greet not found"},
        {"nowhere.read", true, CallVerdict::NotFound, "Command nowhere.read not found"},
        {"", false, CallVerdict::NotFound, "Command  not found"},
    };
    for (const Case& c : cases) {
        const CallDecision decision =
            decide_call(tables, c.operation, "main", "main", LOCAL, c.handled);
        EXPECT_EQ(decision.verdict, c.verdict) << c.operation;
        EXPECT_EQ(decision.error, c.error);
        // Grants are handed over only with Dispatch. The granted but unhandled notes.read
        // therefore returns none, although a rule matched it.
        EXPECT_EQ(decision.grants.size(), c.verdict == CallVerdict::Dispatch ? 1u : 0u);
    }
    // A remote page reaches nothing the app-local capability grants.
    const CallDecision remote = decide_call(tables, "notes.read", "main", "main", BACKEND, true);
    EXPECT_EQ(remote.verdict, CallVerdict::NotAllowed);
}

TEST(DecideCall, EmptyTablesKnowNoModule) {
    // Default tables hold an empty catalogue, so even a real module name is unknown and the
    // verdict is NotFound, not NotAllowed.
    const PermissionTables empty;
    const CallDecision decision =
        decide_call(empty, "window.inner_size", "main", "main", LOCAL, true);
    EXPECT_EQ(decision.verdict, CallVerdict::NotFound);
    EXPECT_FALSE(check_permission(empty, "window.inner_size", "main", "main", LOCAL).allowed);
}

TEST(Messages, CarryTheOperationNameAsSent) {
    // These texts and names are compared in full because they are joined from parts: a dot
    // separates module and operation in a call, a colon separates module and permission in an
    // identifier, and the false flag selects the deny form. A name without a dot has no module.
    EXPECT_EQ(not_allowed_message("window.set_title"),
              "Command window.set_title not allowed by ACL");
    EXPECT_EQ(not_found_message("window.set_title"), "Command window.set_title not found");
    EXPECT_EQ(operation_name("window", "inner_size"), "window.inner_size");
    EXPECT_EQ(permission_identifier("window", "inner_size", false), "window:deny-inner_size");
    EXPECT_EQ(module_of("window.inner_size"), "window");
    EXPECT_EQ(module_of("greet"), std::nullopt);
}

}  // namespace
}  // namespace webshell
