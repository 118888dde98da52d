/*
 * Checks the built-in catalogue of page-callable operations and the validation that
 * Catalogue::make applies to any catalogue. The built-in one is held against fixed sizes, against
 * the allow and deny pair expected for each operation, and against the core set rebuilt from the
 * modules' own defaults. Identifiers are then resolved to permissions, including ones that must
 * stay unknown. The last test feeds in small catalogues with one defect each and ends with a
 * correct one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/acl/acl.hpp"

namespace webshell {
namespace {

// Records a test failure and returns an empty catalogue when the built-in data is refused, so
// callers fail on their own counts too. An ASSERT cannot be used here because it needs a function
// that returns void.
Catalogue shell() {
    auto catalogue = shell_catalogue();
    EXPECT_TRUE(catalogue.ok()) << (catalogue.ok() ? "" : catalogue.error().text);
    return catalogue.ok() ? std::move(catalogue).value() : Catalogue{};
}

// Expected sizes of one module: how many operations it has, and how many permissions its default
// set names. For "window", 28 of 78 operations are in the default set.
struct ModuleCounts {
    const char* name;
    std::size_t operations;
    std::size_t default_set;
};

// The shell's ten page-callable modules in catalogue order, with their sizes.
constexpr ModuleCounts MODULE_COUNTS[] = {
    {"path", 8, 8},  {"event", 4, 4},     {"window", 78, 28}, {"webview", 18, 4}, {"app", 15, 8},
    {"image", 5, 5}, {"resources", 1, 1}, {"menu", 22, 22},   {"tray", 12, 12},   {"log", 1, 1},
};

TEST(ShellCatalogue, HasTenModulesWith164OperationsAnd328Permissions) {
    const Catalogue catalogue = shell();
    // This must stop the test on a mismatch, since the loop below indexes modules() by position.
    // Comparing by position also makes the catalogue order part of what is checked.
    ASSERT_EQ(catalogue.modules().size(), std::size(MODULE_COUNTS));
    std::size_t operations = 0;
    for (std::size_t i = 0; i < std::size(MODULE_COUNTS); ++i) {
        const Module& module = catalogue.modules()[i];
        EXPECT_EQ(module.name, MODULE_COUNTS[i].name);
        EXPECT_EQ(module.operations.size(), MODULE_COUNTS[i].operations) << module.name;
        EXPECT_EQ(module.default_set.size(), MODULE_COUNTS[i].default_set) << module.name;
        operations += module.operations.size();
    }
    EXPECT_EQ(operations, 164u);
    // Each operation yields one allow and one deny permission, so 2 x 164 = 328.
    EXPECT_EQ(catalogue.permissions().size(), 328u);
}

TEST(ShellCatalogue, EveryOperationHasOneAllowAndOneDenyPermission) {
    const Catalogue catalogue = shell();
    for (const Module& module : catalogue.modules()) {
        for (const std::string& operation : module.operations) {
            const std::string name = module.name + "." + operation;
            const Permission* allow =
                catalogue.find_permission(module.name + ":allow-" + operation);
            const Permission* deny = catalogue.find_permission(module.name + ":deny-" + operation);
            // Both lookups give null for an unknown identifier and are dereferenced below, so the
            // test stops here if either is missing.
            ASSERT_NE(allow, nullptr) << name;
            ASSERT_NE(deny, nullptr) << name;
            EXPECT_TRUE(allow->allow);
            EXPECT_FALSE(deny->allow);
            EXPECT_EQ(allow->operation, name);
            EXPECT_EQ(deny->operation, name);
        }
    }
}

TEST(ShellCatalogue, CoreSetIsTheUnionOfTheNineCoreModulesDefaults) {
    const Catalogue catalogue = shell();
    // A multiset keeps repeats: a permission that got into the core set twice would make the
    // comparison fail, where a plain set would hide it. It also makes the order of the core set
    // irrelevant.
    std::multiset<std::string> expected;
    for (const Module& module : catalogue.modules()) {
        if (module.name == "log") continue;
        expected.insert(module.default_set.begin(), module.default_set.end());
    }
    const std::multiset<std::string> core(catalogue.core_default_set().begin(),
                                          catalogue.core_default_set().end());
    EXPECT_EQ(core, expected);
    // The default sets in MODULE_COUNTS add up to 93, and leaving out the single one of "log"
    // gives 92.
    EXPECT_EQ(core.size(), 92u);
    EXPECT_EQ(core.count("log:allow-write"), 0u);
    // The log module's own default set does hold its one operation.
    EXPECT_EQ(catalogue.find_module("log")->default_set,
              std::vector<std::string>{"log:allow-write"});
}

TEST(ShellCatalogue, ResolvesPermissionsAndSets) {
    const Catalogue catalogue = shell();
    struct Case {
        const char* identifier;
        std::ptrdiff_t size;  // -1: unknown
    };
    // A set needs its ":default" suffix, so the bare names "core" and "window" resolve to nothing,
    // just like an operation or module that does not exist. A single permission resolves to a list
    // of one.
    const Case cases[] = {
        {"core:default", 92},
        {"window:default", 28},
        {"log:default", 1},
        {"window:allow-inner_size", 1},
        {"window:deny-set_title", 1},
        {"window:allow-no_such_operation", -1},
        {"nowhere:default", -1},
        {"core", -1},
        {"window", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        const auto resolved = catalogue.resolve(c.identifier);
        if (c.size < 0) {
            EXPECT_FALSE(resolved.has_value()) << c.identifier;
            continue;
        }
        ASSERT_TRUE(resolved.has_value()) << c.identifier;
        EXPECT_EQ(static_cast<std::ptrdiff_t>(resolved->size()), c.size) << c.identifier;
        EXPECT_TRUE(std::none_of(resolved->begin(), resolved->end(),
                                 [](const Permission* p) { return p == nullptr; }));
    }
    // The table above compares only sizes, so this looks at the content: a deny identifier must
    // resolve to the deny entry and not to its allow twin.
    const auto deny = catalogue.resolve("window:deny-set_title");
    ASSERT_TRUE(deny.has_value());
    EXPECT_FALSE(deny->front()->allow);
    EXPECT_EQ(deny->front()->operation, "window.set_title");
}

TEST(Catalogue, RejectsDefectiveData) {
    struct Case {
        const char* what;
        std::vector<Module> modules;
        std::vector<std::string_view> core;
    };
    const Module demo{"demo", {"read", "write"}, {"demo:allow-read"}};
    // Each row breaks a single rule. Default sets may name only allow permissions of their own
    // module: "demo:deny-read" is refused although the operation exists, and "demo:allow-write"
    // because that module has only "read".
    const Case cases[] = {
        {"module twice", {demo, demo}, {}},
        {"operation twice", {{"demo", {"read", "read"}, {}}}, {}},
        {"module named core", {{"core", {"read"}, {}}}, {}},
        {"module name not snake_case", {{"Demo", {"read"}, {}}}, {}},
        {"module name with a dot", {{"de.mo", {"read"}, {}}}, {}},
        {"empty operation name", {{"demo", {""}, {}}}, {}},
        {"deny in a default set", {{"demo", {"read"}, {"demo:deny-read"}}}, {}},
        {"unknown in a default set", {{"demo", {"read"}, {"demo:allow-write"}}}, {}},
        {"member twice in a default set",
         {{"demo", {"read"}, {"demo:allow-read", "demo:allow-read"}}},
         {}},
        {"other module's permission in a default set",
         {demo, {"other", {"read"}, {"demo:allow-read"}}},
         {}},
        {"unknown core module", {demo}, {"nowhere"}},
        {"core module twice", {demo}, {"demo", "demo"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Catalogue::make(c.modules, c.core).ok()) << c.what;
    }
    // The same demo module is accepted once nothing is wrong with it, which shows that the rows
    // above fail through their defect and not through demo itself.
    const std::array<std::string_view, 1> core = {"demo"};
    auto good = Catalogue::make({demo}, core);
    ASSERT_TRUE(good.ok()) << good.error().text;
    EXPECT_EQ(good.value().core_default_set(), std::vector<std::string>{"demo:allow-read"});
}

}  // namespace
}  // namespace webshell
