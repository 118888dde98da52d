// The engine-neutral shell on an engine without a display: typed state, the engine's failures,
// the window builder's checks, window requests handed to the UI thread, the order of window
// events and the navigation filter's guard.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fake_engine.hpp"
#include "support/webshell_test_config.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell::testing {
namespace {

// A builder on a fresh fake engine, which the test keeps to look at afterwards.
struct FakeRun {
    // Declared before `builder`, whose initialiser reads it; members are initialised in
    // declaration order, so swapping the two would hand `builder_on` an unconstructed pointer.
    // Shared ownership keeps the engine readable after `run` has used up the builder.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
};

// Has no default constructor, so `manage<Counter>(41)` has to build the value from its arguments.
// The type's name matters too: the duplicate test looks for "Counter" in the error text.
struct Counter {
    explicit Counter(int start) : value(start) {}
    int value;
};

// Follows one value through the run: registered as 41, raised by the plugin, read as 42 in the
// setup hook. This holds only if plugins run before the hook and both see the same stored object.
TEST(AppState, IsFetchedByTypeFromAnyThread) {
    bool setup_ran = false;
    FakeRun run;
    run.builder.manage<Counter>(41).manage<std::string>("text");
    run.builder.plugin({"bump", [](const AppHandle& app) -> os::Result<void> {
                            ++app.state<Counter>().value;
                            return {};
                        }});
    // The flag is checked after the run because the expectations sit inside the hook: a hook that
    // was never called would otherwise let the test pass without checking anything.
    run.builder.setup([&](App& app) -> os::Result<void> {
        setup_ran = true;
        const AppHandle handle = app.handle();
        EXPECT_EQ(handle.state<Counter>().value, 42);
        EXPECT_EQ(handle.state<std::string>(), "text");
        // Another thread, through a copy of the handle, reaches the very same value.
        auto other =
            std::async(std::launch::async, [copy = handle] { return &copy.state<Counter>(); });
        // Compares addresses, since a copied `Counter` would also hold 42 and hide the difference.
        // `get()` waits for the other thread, so the comparison happens while the application
        // still runs.
        EXPECT_EQ(other.get(), &handle.state<Counter>());
        // A type nobody registered has two answers: `try_state` gives null for callers that can do
        // without the value, `state` throws for those that cannot.
        EXPECT_EQ(handle.try_state<double>(), nullptr);
        EXPECT_THROW(handle.state<double>(), std::logic_error);
        return {};
    });
    // No window is built, so the loop ends as soon as the hook returns.
    const auto result = std::move(run.builder).run(test_config());
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_TRUE(setup_ran);
}

// The duplicate must stop the run before any application code: neither the plugin nor the setup
// hook may have been called.
TEST(AppState, RegisteredTwiceFailsTheBuild) {
    bool plugin_ran = false;
    bool setup_ran = false;
    FakeRun run;
    // The second `Counter` does not follow the first directly, so comparing neighbours would not
    // find it. `manage` keeps returning the builder; the mistake surfaces only as the error of
    // `run`.
    run.builder.manage<Counter>(1).manage<std::string>("x").manage<Counter>(2);
    run.builder.plugin({"p", [&](const AppHandle&) -> os::Result<void> {
                            plugin_ran = true;
                            return {};
                        }});
    run.builder.setup([&](App&) -> os::Result<void> {
        setup_ran = true;
        return {};
    });
    const auto result = std::move(run.builder).run(test_config());
    ASSERT_FALSE(result.ok());
    // Looks for fragments instead of the full message, so the way the type name is spelled out
    // around "Counter" is left open.
    EXPECT_NE(result.error().text.find("Counter"), std::string::npos) << result.error().text;
    EXPECT_NE(result.error().text.find("registered twice"), std::string::npos);
    EXPECT_FALSE(plugin_ran);
    EXPECT_FALSE(setup_ran);
}

// Checks that the values given in `test_config()` can be read back unchanged through the handle,
// and that the resource directory is where this test binary lies.
TEST(AppHandle, ReportsTheRecordAndTheExecutablesDirectory) {
    FakeRun run;
    run.builder.setup([](App& app) -> os::Result<void> {
        const AppHandle handle = app.handle();
        EXPECT_EQ(handle.identity().identifier, "org.example.shelltest");
        EXPECT_EQ(handle.package_info().name, "shelltest");
        EXPECT_EQ(handle.package_info().version, (SemVer{1, 2, 3, {}, {}}));
        const auto dir = handle.resource_dir();
        // Hooks use EXPECT, not ASSERT: a failing ASSERT does a plain `return;`, which does not
        // compile in a lambda that returns `os::Result<void>`. That is why the `if` below guards
        // `dir.value()`.
        EXPECT_TRUE(dir.ok());
        if (dir.ok()) {
            // The test binary is the running executable.
#ifdef _WIN32
            const std::filesystem::path executable = "webshell_app_test.exe";
#else
            const std::filesystem::path executable = "webshell_app_test";
#endif
            // Depends on the file name of the test binary; renaming that binary in the build
            // requires the same change in the names above.
            EXPECT_TRUE(std::filesystem::exists(dir.value() / executable)) << dir.value();
            EXPECT_TRUE(dir.value().is_absolute());
        }
        return {};
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
}

TEST(Builder, UnusableNamesFailTheBuildBeforeAnythingRuns) {
    // In the first case both names are empty, yet the expected text mentions only the scheme, so
    // the scheme is judged before the channel. In the second the scheme is usable and the hyphen
    // in "no-identifier" is what makes the channel fail. Adjacent raw strings join into one
    // message.
    const struct {
        PageNames names;
        std::string_view error;
    } cases[] = {
        {{"", ""}, R"(the application-local scheme "" cannot be used: it is empty)"},
        {{"corvessa", "no-identifier"},
         R"(the page-call channel "no-identifier" cannot be used: it must be a plain identifier )"
         R"((ASCII letters, digits and '_', not starting with a digit))"},
    };
    for (const auto& c : cases) {
        bool plugin_ran = false;
        bool setup_ran = false;
        // Created anew for each case, because `run` uses up the builder and the engine's `calls`
        // must start out empty.
        FakeRun run;
        run.builder.plugin({"p", [&](const AppHandle&) -> os::Result<void> {
                                plugin_ran = true;
                                return {};
                            }});
        run.builder.setup([&](App&) -> os::Result<void> {
            setup_ran = true;
            return {};
        });
        // Starts from a configuration that other tests run successfully and replaces only the
        // names, so a failure can come only from them.
        Config config = test_config();
        config.page_names = c.names;
        const auto result = std::move(run.builder).run(std::move(config));
        // An ASSERT in the loop ends the whole test, so later cases are not tried after a failure
        // here; the expected text is printed to tell which case it was.
        ASSERT_FALSE(result.ok()) << c.error;
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_FALSE(plugin_ran);
        EXPECT_FALSE(setup_ran);
        // Only the display was opened: the engine registered no scheme and no channel.
        EXPECT_EQ(run.engine->calls, std::vector<std::string>{"open_display"}) << c.error;
    }
}

TEST(Builder, CanRunOnlyOnce) {
    FakeRun run;
    // Moves the builder out first, which shows that a builder still runs after being moved to
    // another object.
    Builder used = std::move(run.builder);
    ASSERT_TRUE(std::move(used).run(test_config()).ok());
    // A moved-from or used builder has nothing left to run.
    const auto again = std::move(used).run(test_config());
    // The second `run` must come back with an ordinary error result, with no exception and no
    // second application.
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text, "the application builder has already been used");
}

// The builder checks the default window icon once for every engine: one it cannot use reaches no
// engine, and one record says why; a usable one reaches the engine as it is.
TEST(Builder, AnUnusableIconReachesNoEngineAndIsRecordedOnce) {
    // 32x32 RGBA pixels take 32 * 32 * 4 = 4096 bytes, so 12 bytes do not fit that size; 1x1 takes
    // exactly the 4 bytes of `ONE_PIXEL`.
    static constexpr std::array<std::uint8_t, 12> TOO_FEW{};
    static constexpr std::array<std::uint8_t, 4> ONE_PIXEL{1, 2, 3, 4};
    // The hook below refers to this local, so it must be replaced before the vector goes out of
    // scope.
    std::vector<std::string> records;
    store_platform_log_hook(
        [&](const PlatformLogRecord& record) { records.emplace_back(record.message); });
    // Both runs share `records`. The single record expected at the end therefore proves two
    // things: the unusable icon is reported once, and the usable one is not reported at all.
    for (const auto& [icon, usable] :
         {std::pair{Icon{TOO_FEW, 32, 32}, false}, std::pair{Icon{ONE_PIXEL, 1, 1}, true}}) {
        auto engine = std::make_shared<FakeEngine>();
        Builder builder = engine::builder_on(engine);
        auto config = test_config();
        config.default_window_icon = icon;
        // An unusable icon is no reason to fail: the run succeeds in both cases, and the
        // application merely goes without the icon.
        ASSERT_TRUE(std::move(builder).run(std::move(config)).ok());
        // Checked before it is dereferenced: it is set only when the engine was started with a
        // configuration.
        ASSERT_TRUE(engine->started_with);
        // The engine sees an icon of 0 bytes in place of the 12 unusable ones, and the full 4
        // bytes of the usable one.
        EXPECT_EQ(engine->started_with->default_window_icon.rgba.size(), usable ? 4U : 0U);
    }
    // Drops the hook, and with it the reference to `records`, before the vector is read and
    // destroyed.
    store_platform_log_hook({});
    EXPECT_EQ(records, (std::vector<std::string>{"the default window icon cannot be used; windows "
                                                 "get none: its 12 bytes are not 32x32 RGBA "
                                                 "pixels"}));
}

// Two things are wrong at once, the display and the doubled state. The display's error must win,
// with its code and text passed on unchanged.
TEST(EngineFailure, AMissingDisplayIsTheOneAndOnlyComplaint) {
    FakeRun run;
    run.engine->display_failure = os::Error{5, "cannot open a display"};
    bool plugin_ran = false;
    // Registered twice, which would fail the run too.
    run.builder.manage<Counter>(1).manage<Counter>(2);
    run.builder.plugin({"p", [&](const AppHandle&) -> os::Result<void> {
                            plugin_ran = true;
                            return {};
                        }});
    const auto result = std::move(run.builder).run(test_config());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 5);
    EXPECT_EQ(result.error().text, "cannot open a display");
    EXPECT_FALSE(plugin_ran);
    // No "stop" follows: an engine whose display never opened is not shut down. A failed start,
    // tested next, does lead to "stop".
    EXPECT_EQ(run.engine->calls, (std::vector<std::string>{"open_display"}));
}

// Fixes the place of the engine's start between the plugins and the setup hook: when it fails, the
// plugins have already run and the hook never does.
TEST(EngineFailure, StartFailureEndsTheRunAfterThePlugins) {
    FakeRun run;
    run.engine->start_failure = os::Error{5, "no web context"};
    bool plugin_ran = false;
    bool setup_ran = false;
    run.builder.plugin({"p", [&](const AppHandle&) -> os::Result<void> {
                            plugin_ran = true;
                            return {};
                        }});
    run.builder.setup([&](App&) -> os::Result<void> {
        setup_ran = true;
        return {};
    });
    const auto result = std::move(run.builder).run(test_config());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "no web context");
    EXPECT_TRUE(plugin_ran);
    EXPECT_FALSE(setup_ran);
    // "stop" is called even though the start failed, so an engine must be able to stop after an
    // incomplete start. "run" is missing because the loop is never entered.
    EXPECT_EQ(run.engine->calls, (std::vector<std::string>{"open_display", "start", "stop"}));
}

// Every ordered comparison with NaN is false. A check that refuses sizes "below 1 or above the
// maximum" would let it through; only a check that demands "at least 1 and at most the maximum"
// refuses it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One row of the size table. An absent pair means that the builder's setter is not called at all,
// which differs from passing a zero size.
struct SizeCase {
    const char* name;
    std::optional<std::pair<double, double>> inner;
    std::optional<std::pair<double, double>> min_inner;
    bool usable;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// `SizeCase`. Without it, failure messages would show the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

// The hook builds one window with the sizes of the case and keeps the result; the checks follow
// after the run, where ASSERT can be used. A refused size fails only `build()`, not the run.
TEST_P(WindowSizes, ReachTheEngineOnlyWhenUsable) {
    const SizeCase& c = GetParam();
    // The outer optional tells a hook that never reached `build()` from a build that was refused.
    std::optional<os::Result<Window>> built;
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        WindowBuilder builder(app, "main", AppPage{"/pages/index.html"});
        builder.title("Sized");
        // Calls the setters only for sizes the case gives, so the case "none" reaches the default
        // size.
        if (c.inner) {
            builder.inner_size(c.inner->first, c.inner->second);
        }
        if (c.min_inner) {
            builder.min_inner_size(c.min_inner->first, c.min_inner->second);
        }
        built = builder.build();
        // An open window keeps the loop running, so a successful build must be followed by a close
        // for the run to end. A refused build leaves no window, and the loop ends by itself.
        if (built->ok()) {
            return built->value().close();
        }
        return {};
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    ASSERT_TRUE(built.has_value());
    // For a refused size the engine's list of settings must be empty: the check comes before the
    // engine is asked for a window.
    if (!c.usable) {
        ASSERT_FALSE(built->ok());
        EXPECT_EQ(built->error().text, "the window \"main\" has an unusable size");
        EXPECT_TRUE(run.engine->settings.empty());
        return;
    }
    ASSERT_TRUE(built->ok()) << built->error().text;
    ASSERT_EQ(run.engine->settings.size(), 1u);
    const engine::WindowSettings& seen = run.engine->settings.front();
    EXPECT_EQ(seen.title, "Sized");
    // A window that sets no size gets 800 x 600 logical pixels.
    EXPECT_EQ(seen.inner_size, c.inner.value_or(std::pair{800.0, 600.0}));
    // Unlike the inner size, the minimum has no default: left unset, it reaches the engine as
    // unset.
    EXPECT_EQ(seen.min_inner_size, c.min_inner);
    // Joins the scheme "corvessa" from the configuration's page names, the host "localhost" and
    // the page path "/pages/index.html".
    EXPECT_EQ(seen.start_url, "corvessa://localhost/pages/index.html");
}

// The limits are inclusive: 1.0 and 1e6 pass, while 0.5 and 1e6 + 1 do not. Each unusable row has
// exactly one bad number, in the width or the height, so no other value can cause its refusal. The
// names become part of the test names and must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSizes,
    ::testing::Values(SizeCase{"none", std::nullopt, std::nullopt, true},
                      SizeCase{"both", std::pair{1280.0, 800.0}, std::pair{960.0, 600.0}, true},
                      SizeCase{"smallest", std::pair{1.0, 1.0}, std::pair{1.0, 1.0}, true},
                      SizeCase{"largest", std::pair{1e6, 1e6}, std::nullopt, true},
                      SizeCase{"zero_width", std::pair{0.0, 600.0}, std::nullopt, false},
                      SizeCase{"below_one", std::pair{800.0, 0.5}, std::nullopt, false},
                      SizeCase{"negative_min", std::nullopt, std::pair{-1.0, 600.0}, false},
                      SizeCase{"too_large", std::pair{1e6 + 1, 600.0}, std::nullopt, false},
                      SizeCase{"nan", std::pair{NaN, 600.0}, std::nullopt, false},
                      SizeCase{"infinite_min", std::nullopt, std::pair{800.0, INF}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Provokes four refusals with one application: a taken label, a foreign thread, an engine that
// fails, and a build after the end of the run. The errors are collected in the hook and judged
// afterwards.
TEST(WindowBuilder, RefusesADuplicateLabelAndWorkOffTheUiThreadOrAfterTheRun) {
    std::optional<os::Error> duplicate;
    std::optional<os::Error> off_thread;
    std::optional<os::Error> engine_refused;
    std::optional<App> kept_app;
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        // A copy that outlives the run, needed below to look at the window list and to try a build
        // when the loop is over.
        kept_app = app;
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        // The label is taken because "main" is still open. The refusal does not harm the first
        // window, which is closed normally at the end of the hook.
        if (auto again = WindowBuilder(app, "main", AppPage{"index.html"}).build(); !again) {
            duplicate = again.error();
        }
        // The thread works on its own copy of `App`; `mutable` is needed because a captured copy
        // is otherwise const. `join()` finishes the write to `off_thread` before the hook goes on,
        // so no lock is needed.
        std::thread([&off_thread, other_app = app]() mutable {
            if (auto elsewhere = WindowBuilder(other_app, "other", AppPage{"index.html"}).build();
                !elsewhere) {
                off_thread = elsewhere.error();
            }
        }).join();
        // Set only now, because "main" had to be built by the same engine first.
        run.engine->window_failure = os::Failure{"no webview today"};
        // Uses a new label, so that the duplicate check cannot answer before the engine does.
        if (auto refused = WindowBuilder(app, "third", AppPage{"index.html"}).build(); !refused) {
            engine_refused = refused.error();
        }
        return window.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    ASSERT_TRUE(duplicate.has_value());
    EXPECT_EQ(duplicate->text, "a window labelled \"main\" already exists");
    ASSERT_TRUE(off_thread.has_value());
    EXPECT_NE(off_thread->text.find("on the UI thread"), std::string::npos) << off_thread->text;
    ASSERT_TRUE(engine_refused.has_value());
    EXPECT_EQ(engine_refused->text, "no webview today");
    // The engine's refusal leaves no window behind.
    ASSERT_TRUE(kept_app.has_value());
    // Covers both ways out of the list: "main" left it when it was closed, and "third" must not
    // have stayed in it after the engine refused.
    EXPECT_TRUE(kept_app->handle().internal()->windows.empty());
    // On the former UI thread, once the run is over.
    const auto late = WindowBuilder(*kept_app, "late", AppPage{"index.html"}).build();
    ASSERT_FALSE(late.ok());
    // This is the thread the loop ran on, so the refusal is due to the finished run, not to a
    // wrong thread.
    EXPECT_NE(late.error().text.find("while the application runs"), std::string::npos);
}

// A failing ASSERT leaves only this helper, so the caller still makes its remaining checks; `what`
// tells which of them failed.
void expect_gone(const os::Result<void>& result, const char* what) {
    ASSERT_FALSE(result.ok()) << what;
    EXPECT_EQ(result.error().code, 0) << what;
    EXPECT_EQ(result.error().text, "the window \"main\" is gone") << what;
}

// Requests are accepted on one thread and carried out on another. `ok()` therefore means
// "accepted", not "done", and the engine must see them in the order in which they were made.
TEST(WindowRequests, FromAnyThreadAreCarriedOutOnTheUiThreadInOrder) {
    std::optional<Window> kept;
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        // Kept past the run to show that a handle to a vanished window can still be used: it
        // answers with an error.
        kept = window.value();
        // Nothing is carried out on the asking thread: the loop runs the requests after the hook.
        std::thread([window = window.value()] {
            EXPECT_TRUE(window.eval("document.title = 'x'").ok());
            EXPECT_TRUE(window.navigate("http://127.0.0.1:8000/").ok());
            EXPECT_TRUE(window.close().ok());
        }).join();
        // The other thread has finished and its `close()` was accepted, yet the window lives on,
        // since the loop has not had a turn.
        EXPECT_TRUE(window.value().is_alive());
        return {};
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    EXPECT_EQ(run.engine->requests(),
              (std::vector<FakeRequest>{{"main", "eval document.title = 'x'", true},
                                        {"main", "navigate http://127.0.0.1:8000/", true},
                                        {"main", "close", true}}));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->is_alive());
    expect_gone(kept->eval("1"), "eval after the run");
    expect_gone(kept->navigate("http://127.0.0.1:8000/"), "navigate after the run");
    expect_gone(kept->close(), "close after the run");
    // Refused requests post nothing that would wait for a loop that never runs again.
    EXPECT_EQ(run.engine->tasks_left(), 0u);
}

// Covers the gap between acceptance and execution: whether the window still exists must be checked
// again when a request runs, not only when it is made.
TEST(WindowRequests, AcceptedBeforeTheWindowWentAreDroppedOnTheUiThread) {
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        // Keeps the loop running after "main" is gone.
        auto keeper = WindowBuilder(app, "keeper", AppPage{"index.html"}).build();
        // Returning a failure also protects the calls below, which use both values without
        // checking them again.
        if (!window || !keeper) {
            return os::Failure{"windows could not be built"};
        }
        // All are accepted while the window lives; by the time the later ones run, it is gone.
        EXPECT_TRUE(window.value().close().ok());
        EXPECT_TRUE(window.value().eval("late").ok());
        EXPECT_TRUE(window.value().navigate("http://127.0.0.1:8000/late").ok());
        EXPECT_TRUE(window.value().close().ok());
        // Asked for last, so "keeper" holds the loop open until the four requests for "main" have
        // had their turn.
        return keeper.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    // Of five accepted requests only two reach the engine. The first close removes "main"; the
    // eval, the navigation and the second close that follow find it gone and do nothing.
    EXPECT_EQ(run.engine->requests(),
              (std::vector<FakeRequest>{{"main", "close", true}, {"keeper", "close", true}}));
    EXPECT_EQ(run.engine->tasks_left(), 0u);
}

// Refused before the engine is asked anything, so what holds here holds on every engine.
TEST(WindowRequests, NavigateRefusesTextThatIsNoAbsoluteUrl) {
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        // None of the four texts has a scheme: the empty text, a relative path, plain words, and
        // "//host/path", which names a host but would need a base URL to complete it.
        for (const char* text : {"", "index.html", "not a url at all", "//host/path"}) {
            const auto result = window.value().navigate(text);
            EXPECT_FALSE(result.ok()) << text;
            EXPECT_EQ(result.error().text,
                      "cannot navigate to \"" + std::string(text) + "\": not an absolute URL");
        }
        return window.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    // The four refused navigations leave no trace here; only the closing request got through.
    EXPECT_EQ(run.engine->requests(), (std::vector<FakeRequest>{{"main", "close", true}}));
}

// Turns an event into one comparable line: `Resized{1280, 800}` on the window "second" gives
// "second resized 1280x800".
std::string describe(const Window& window, const WindowEvent& event) {
    const std::string kind = std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            // `decltype(e)` is a reference to const, which would match none of these types; the
            // decay above strips it to the plain event type.
            if constexpr (std::is_same_v<E, window_event::CloseRequested>) {
                return "close-requested";
            } else if constexpr (std::is_same_v<E, window_event::Destroyed>) {
                return "destroyed";
            } else if constexpr (std::is_same_v<E, window_event::Focused>) {
                return e.focused ? "focused" : "unfocused";
            } else if constexpr (std::is_same_v<E, window_event::Resized>) {
                return "resized " + std::to_string(e.width) + "x" + std::to_string(e.height);
            } else if constexpr (std::is_same_v<E, window_event::PageLost>) {
                return "page-lost";
            } else {
                // Takes whatever the branches above do not name. An event type without `x` and `y`
                // fails to compile here, so a new one cannot be described wrongly unnoticed.
                return "moved " + std::to_string(e.x) + "," + std::to_string(e.y);
            }
        },
        event);
    // Read at the moment the handler runs, so "(gone)" shows that the window was already dead when
    // the event was delivered.
    return window.label() + " " + kind + (window.is_alive() ? "" : " (gone)");
}

// Checks three rules with one list: events reported during the setup hook wait for its return,
// they keep the order of their reports across windows, and an event caused inside a handler waits
// until the current one has reached both handlers.
TEST(WindowEvents, WaitForTheSetupHookAndFollowEachOtherInOrder) {
    std::vector<std::string> seen;  // UI thread only
    FakeRun run;
    run.builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        seen.push_back(describe(window, event));
        // An event a handler causes comes after every handler has seen this one.
        if (std::holds_alternative<window_event::Focused>(event) && window.label() == "first") {
            // Reports the destruction from inside a handler. If it were delivered at once, the
            // handlers would be re-entered and "first destroyed" would appear before "handler
            // returns".
            engine::window_destroyed(*window.state());
            seen.emplace_back("handler returns");
        }
    });
    // Registered second, and its line follows that of the first handler for every event, so
    // handlers run in the order of registration.
    run.builder.on_window_event([&](const Window& window, const WindowEvent&) {
        seen.push_back("second handler on " + window.label());
    });
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto first = WindowBuilder(app, "first", AppPage{"index.html"}).build();
        auto second = WindowBuilder(app, "second", AppPage{"index.html"}).build();
        if (!first || !second) {
            return os::Failure{"windows could not be built"};
        }
        // As an engine reports them while the hook runs: they wait until it has returned.
        engine::window_event(*second.value().state(), window_event::Resized{1280, 800});
        engine::window_event(*first.value().state(), window_event::Focused{true});
        seen.emplace_back("setup returns");
        // Only "second" needs closing here: "first" goes away through the handler above, and then
        // the loop can end.
        return second.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    // "second resized" comes before "first focused" because it was reported first, although
    // "first" was built first. The focus event still reaches the second handler after the first
    // one has destroyed the window; only then do both hear of the destruction.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "setup returns",
                        "second resized 1280x800",
                        "second handler on second",
                        "first focused",
                        "handler returns",
                        "second handler on first",
                        "first destroyed (gone)",
                        "second handler on first",
                        "second close-requested",
                        "second handler on second",
                        "second destroyed (gone)",
                        "second handler on second",
                    }));
}

// Size and position are each compared with the last value reported for that window, so repeats are
// swallowed before any handler sees them.
TEST(WindowEvents, GeometryIsReportedOnlyWhenItChanges) {
    std::vector<std::string> seen;  // UI thread only
    FakeRun run;
    run.builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        seen.push_back(describe(window, event));
    });
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        auto& state = *window.value().state();
        // As a system reports them: again and again, with nothing changed in between.
        for (const WindowEvent event : std::vector<WindowEvent>{
                 window_event::Resized{800, 600}, window_event::Moved{10, 20},
                 window_event::Resized{800, 600}, window_event::Moved{10, 20},
                 window_event::Resized{801, 600}, window_event::Moved{10, 21},
                 window_event::Moved{10, 21}, window_event::Resized{800, 600}}) {
            // Five of the eight reports get through. The second 800x600 is dropped even though a
            // move came in between, so size and position are remembered separately. The last
            // 800x600 passes because it is compared with 801x600, not with every size seen before.
            engine::window_event(state, event);
        }
        return window.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "main resized 800x600",
                        "main moved 10,20",
                        "main resized 801x600",
                        "main moved 10,21",
                        "main resized 800x600",
                        "main close-requested",
                        "main destroyed (gone)",
                    }));
}

// The throwing handler is registered first, so the counter in the later one can rise only if the
// exception was caught between the two.
TEST(WindowEvents, AThrowingHandlerIsReportedAndTheOthersStillRun) {
    int later_handler_calls = 0;
    FakeRun run;
    run.builder.on_window_event(
        [](const Window&, const WindowEvent&) { throw std::runtime_error("handler broke"); });
    run.builder.on_window_event([&](const Window&, const WindowEvent&) { ++later_handler_calls; });
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        return window ? window.value().close() : window.error();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    // Close requested, then destroyed.
    EXPECT_EQ(later_handler_calls, 2);
    // Two equal entries, one for each event: the failing handler stays registered and is called
    // again for the next event.
    EXPECT_EQ(run.engine->failures(),
              (std::vector<std::string>(
                  2, "a window-event handler of window \"main\" failed: handler broke")));
}

// An end request first goes to its own handlers and then closes the windows along the usual path,
// with a close-requested event before each destruction.
TEST(EndRequests, AreHeardThenCloseEveryWindowAsTheUserWould) {
    std::vector<std::string> seen;  // UI thread only
    FakeRun run;
    run.builder.on_end_request([&](const AppHandle& app, std::string_view why) {
        seen.push_back("end request " + std::string(why) + " for " + app.identity().identifier);
    });
    // Throws on purpose: a broken handler must neither keep the windows open nor fail the run.
    run.builder.on_end_request(
        [](const AppHandle&, std::string_view) { throw std::runtime_error("handler broke"); });
    run.builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        seen.push_back(describe(window, event));
    });
    run.builder.setup([&](App& app) -> os::Result<void> {
        for (const char* label : {"first", "second"}) {
            // The handle is dropped at the end of each pass, yet the window stays open: its life
            // does not depend on the `Window` object returned by `build()`.
            if (auto window = WindowBuilder(app, label, AppPage{"index.html"}).build(); !window) {
                return window.error();
            }
        }
        run.engine->request_end("SIGTERM");
        return {};
    });
    // The run ends only because the request closed both windows.
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    // The windows are closed one after the other in the order in which they were built; "first" is
    // gone before "second" is asked.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "end request SIGTERM for org.example.shelltest",
                        "first close-requested",
                        "first destroyed (gone)",
                        "second close-requested",
                        "second destroyed (gone)",
                    }));
    EXPECT_EQ(
        run.engine->failures(),
        (std::vector<std::string>{"an end-request handler raised an exception: handler broke"}));
}

// A failing hook takes back what it has built. The windows are destroyed directly, and the
// window-event handlers hear nothing of it.
TEST(SetupHook, AFailureDestroysTheWindowsItBuiltWithoutAnyEvent) {
    int window_events = 0;
    std::optional<Window> built;
    FakeRun run;
    run.builder.on_window_event([&](const Window&, const WindowEvent&) { ++window_events; });
    run.builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        built = window.value();
        // Leaves an event waiting for the hook to return. The failure must discard it, otherwise
        // `window_events` would be 1.
        engine::window_event(*window.value().state(), window_event::Focused{true});
        return os::Failure{"no window for you"};
    });
    const auto result = std::move(run.builder).run(test_config());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "no window for you");
    ASSERT_TRUE(built.has_value());
    EXPECT_FALSE(built->is_alive());
    EXPECT_EQ(window_events, 0);
    // "destroy" rather than "close": the window is not asked, so no close-requested event arises.
    EXPECT_EQ(run.engine->requests(), (std::vector<FakeRequest>{{"main", "destroy", true}}));
    // "run" is listed although the hook failed, so the hook is called only once the engine's loop
    // has been entered; "stop" still follows.
    EXPECT_EQ(run.engine->calls,
              (std::vector<std::string>{"open_display", "start", "run", "stop"}));
}

// The guard around a window's navigation filter, as engines consult it.
struct FilterCase {
    const char* name;
    const char* url;
    int filter;  // 0: none, 1: allows, 2: refuses, 3: throws
    bool allowed;
    // Kept apart from `allowed` because a refusal has two sources: the filter said no, or the text
    // did not parse and the filter was never asked.
    bool filter_called;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class NavigationGuard : public ::testing::TestWithParam<FilterCase> {};

// Asks the guard directly from the hook, without starting a navigation, and compares both its
// answer and whether the filter was consulted.
TEST_P(NavigationGuard, JudgesOnlyWhatParses) {
    const FilterCase& c = GetParam();
    bool called = false;
    // Empty until the guard has answered, so a hook that stopped early is not mistaken for a
    // refusal.
    std::optional<bool> allowed;
    FakeRun run;
    run.builder.setup([&](App& app) -> os::Result<void> {
        WindowBuilder builder(app, "main", AppPage{"index.html"});
        // With 0 no filter is set at all, which is not the same as a filter that allows
        // everything: only the former lets unparsable text pass.
        if (c.filter != 0) {
            builder.on_navigation([&](const Url& url) {
                called = true;
                EXPECT_EQ(url.text, c.url);
                if (c.filter == 3) {
                    throw std::runtime_error("filter broke");
                }
                // Reached for the kinds 1 and 2 only: 1 gives true, 2 gives false.
                return c.filter == 1;
            });
        }
        auto window = builder.build();
        if (!window) {
            return window.error();
        }
        allowed = engine::navigation_allowed(*window.value().state(), c.url);
        return window.value().close();
    });
    ASSERT_TRUE(std::move(run.builder).run(test_config()).ok());
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(*allowed, c.allowed);
    EXPECT_EQ(called, c.filter_called);
    // An exception counts as a refusal and is also reported with the URL. Text that does not parse
    // is refused as well, but without a report, hence the empty list in the other branch.
    if (c.filter == 3) {
        EXPECT_EQ(run.engine->failures(),
                  (std::vector<std::string>{"the navigation filter failed on " +
                                            std::string(c.url) + ": filter broke"}));
    } else {
        EXPECT_TRUE(run.engine->failures().empty());
    }
}

// The rows "no_filter_unparsable" and "empty" both pass "" and differ only in the filter: without
// one it is allowed, with one it is refused. "unparsable" and "empty" use a filter that would say
// yes, so their refusal can come only from the guard.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationGuard,
    ::testing::Values(FilterCase{"no_filter", "http://127.0.0.1:8000/", 0, true, false},
                      FilterCase{"no_filter_unparsable", "", 0, true, false},
                      FilterCase{"allows", "http://127.0.0.1:8000/", 1, true, true},
                      FilterCase{"refuses", "https://example.com/", 2, false, true},
                      FilterCase{"unparsable", "not a url", 1, false, false},
                      FilterCase{"empty", "", 1, false, false},
                      FilterCase{"throws", "http://127.0.0.1:8000/", 3, false, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace webshell::testing
