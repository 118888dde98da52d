// The path module as a page calls it: lexical operations on paths and the well-known folders.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "bridge_test_support.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell::testing {
namespace {

// One call and the complete answer it must give. The row's name becomes part of the test's name,
// so it must be unique within its suite and hold only letters, digits and underscores.
struct PathCase {
    const char* name;
    const char* command;
    // Raw JSON, spliced unquoted into the call message, so it must be a complete object even when
    // the call takes no arguments: "{}" and not an empty string.
    const char* args;
    // A resolved answer holds JSON text and not the bare value: a path keeps its double quotes, as
    // in "/tmp", while a boolean is the plain word true or false.
    CallAnswer expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase. It makes a failing case show its short name instead of a dump of the struct.
void PrintTo(const PathCase& call, std::ostream* out) {
    *out << call.name;
}

class PathCallTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathCallTest, Answers) {
    // Static, so the capabilities are resolved once per process and then shared by every case.
    // That works because the tables are const and no case can leave a change behind for the next.
    static const PermissionTables tables = main_window_tables();
    const FixedCallContext context;  // cwd /work/dir, resources /opt/corvessa
    const PathCase& call = GetParam();
    // The window label "main" and the application-local origin are what the capability in
    // main_window_tables() grants to. The cases are meant to test the answers of the path
    // commands, so the call must first pass the permission check.
    const CallSite site{"main", "main", AppLocal{}};
    const CallAnswer answer =
        answer_page_call(tables, call_message(call.command, call.args), site, context);
    // Compares which alternative is held as well as its text, so a rejection never equals a
    // result. The streamed part is evaluated only on a mismatch, and shows the JSON or the error
    // message that came back.
    EXPECT_EQ(answer, call.expected)
        << (std::holds_alternative<Resolved>(answer) ? std::get<Resolved>(answer).json
                                                     : std::get<Rejected>(answer).message);
}

// Builds the wording shared by argument errors, so a table row states only the detail. The
// comparison is exact: for path.join and an empty list, the page must get: Invalid arguments for
// command path.join: "paths" must not be empty.
Rejected invalid(const std::string& command, const std::string& detail) {
    return Rejected{"Invalid arguments for command " + command + ": " + detail};
}

// These calls work on the text of a path, with the context's current folder as the base for
// path.resolve. "x" and "../y/" give /work/dir/x/../y/, which becomes /work/dir/y without its
// trailing separator. An absolute part discards what came before it, in join and in resolve alike.
// A suffix is not stripped when it is the whole name, so ".txt" stays, and an extension is
// answered without its dot and only from the last one: "b.tar.gz" gives "gz".
INSTANTIATE_TEST_SUITE_P(
    Lexical, PathCallTest,
    ::testing::Values(
        PathCase{"Join", "path.join", R"({"paths":["a","b","c.txt"]})", Resolved{R"("a/b/c.txt")"}},
        PathCase{"JoinAbsolutePartStartsOver", "path.join", R"({"paths":["a","/etc","x"]})",
                 Resolved{R"("/etc/x")"}},
        PathCase{"JoinUnicode", "path.join", R"({"paths":["d\u00e9j\u00e0","vu"]})",
                 Resolved{"\"d\xc3\xa9j\xc3\xa0/vu\""}},
        PathCase{"JoinNothing", "path.join", R"({"paths":[]})",
                 invalid("path.join", "\"paths\" must not be empty")},
        PathCase{"JoinNotStrings", "path.join", R"({"paths":["a",1]})",
                 invalid("path.join", "\"paths\" must be an array of strings")},
        PathCase{"JoinMissing", "path.join", R"({})",
                 invalid("path.join", "\"paths\" must be an array of strings")},
        PathCase{"Normalize", "path.normalize", R"({"path":"a/./b/../c//d"})",
                 Resolved{R"("a/c/d")"}},
        PathCase{"NormalizeEmpty", "path.normalize", R"({"path":""})",
                 invalid("path.normalize", "\"path\" must be a non-empty string")},
        PathCase{"ResolveRelative", "path.resolve", R"({"paths":["x","../y/"]})",
                 Resolved{R"("/work/dir/y")"}},
        PathCase{"ResolveAbsolute", "path.resolve", R"({"paths":["x","/tmp/a/.."]})",
                 Resolved{R"("/tmp")"}},
        PathCase{"ResolveNothingIsTheCurrentFolder", "path.resolve", R"({"paths":[]})",
                 Resolved{R"("/work/dir")"}},
        PathCase{"Dirname", "path.dirname", R"({"path":"/a/b/c.txt"})", Resolved{R"("/a/b")"}},
        PathCase{"DirnameTrailingSeparator", "path.dirname", R"({"path":"a/b/"})",
                 Resolved{R"("a")"}},
        PathCase{"DirnameOfTopLevel", "path.dirname", R"({"path":"/a"})", Resolved{R"("/")"}},
        PathCase{"DirnameOfRoot", "path.dirname", R"({"path":"/"})",
                 invalid("path.dirname", "\"/\" has no parent")},
        PathCase{"DirnameOfName", "path.dirname", R"({"path":"c.txt"})",
                 invalid("path.dirname", "\"c.txt\" has no parent")},
        PathCase{"Basename", "path.basename", R"({"path":"/a/b/c.txt"})", Resolved{R"("c.txt")"}},
        PathCase{"BasenameWithoutSuffix", "path.basename", R"({"path":"/a/c.txt","ext":".txt"})",
                 Resolved{R"("c")"}},
        PathCase{"BasenameSuffixIsTheWholeName", "path.basename",
                 R"({"path":"/a/.txt","ext":".txt"})", Resolved{R"(".txt")"}},
        PathCase{"BasenameOtherSuffix", "path.basename", R"({"path":"c.txt","ext":".md"})",
                 Resolved{R"("c.txt")"}},
        PathCase{"BasenameTrailingSeparator", "path.basename", R"({"path":"a/b/"})",
                 Resolved{R"("b")"}},
        PathCase{"BasenameOfRoot", "path.basename", R"({"path":"/"})",
                 invalid("path.basename", "\"/\" has no last component")},
        PathCase{"BasenameBadSuffix", "path.basename", R"({"path":"a","ext":3})",
                 invalid("path.basename", "\"ext\" must be a string when given")},
        PathCase{"Extname", "path.extname", R"({"path":"/a/b.tar.gz"})", Resolved{R"("gz")"}},
        PathCase{"ExtnameNone", "path.extname", R"({"path":"/a/README"})",
                 invalid("path.extname", "\"/a/README\" has no extension")},
        PathCase{"ExtnameDotFile", "path.extname", R"({"path":".bashrc"})",
                 invalid("path.extname", "\".bashrc\" has no extension")},
        PathCase{"IsAbsolute", "path.is_absolute", R"({"path":"/a"})", Resolved{"true"}},
        PathCase{"IsRelative", "path.is_absolute", R"({"path":"a/b"})", Resolved{"false"}},
        PathCase{"IsAbsoluteEmpty", "path.is_absolute", R"({"path":""})", Resolved{"false"}},
        PathCase{"IsAbsoluteNotAString", "path.is_absolute", R"({"path":null})",
                 invalid("path.is_absolute", "\"path\" must be a string")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The folders come from the facts in FixedCallContext: app_local_data is local_data with the
// application identifier com.corvessa.app below it. The optional path must be relative, since
// joining an absolute one would start over and leave the named folder. An unknown name is answered
// with the list of known ones, so adding a folder changes that message too.
INSTANTIATE_TEST_SUITE_P(
    Directories, PathCallTest,
    ::testing::Values(
        PathCase{"Resource", "path.resolve_directory", R"({"directory":"resource"})",
                 Resolved{R"("/opt/corvessa")"}},
        PathCase{"LocalData", "path.resolve_directory", R"({"directory":"local_data"})",
                 Resolved{R"("/home/user/.local/share")"}},
        PathCase{"AppLocalData", "path.resolve_directory", R"({"directory":"app_local_data"})",
                 Resolved{R"("/home/user/.local/share/com.corvessa.app")"}},
        PathCase{"BelowAFolder", "path.resolve_directory",
                 R"({"directory":"app_local_data","path":"logs/corvessa.log"})",
                 Resolved{R"("/home/user/.local/share/com.corvessa.app/logs/corvessa.log")"}},
        PathCase{"AbsoluteBelowAFolder", "path.resolve_directory",
                 R"({"directory":"resource","path":"/etc/passwd"})",
                 invalid("path.resolve_directory", "\"/etc/passwd\" must be a relative path")},
        PathCase{"UnknownFolder", "path.resolve_directory", R"({"directory":"desktop"})",
                 invalid("path.resolve_directory",
                         "unknown directory \"desktop\" (known: local_data, app_local_data, "
                         "resource)")},
        PathCase{"NoFolder", "path.resolve_directory", R"({})",
                 invalid("path.resolve_directory", "\"directory\" must be a string")}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Kept out of the tables above because it needs a changed context. The arguments are valid here,
// so the message lacks the "Invalid arguments" prefix and passes on the platform's own reason. It
// also shows that app_local_data depends on local_data: only the latter is made to fail.
TEST(PathCall, AFolderThePlatformCannotResolveIsAClearError) {
    const PermissionTables tables = main_window_tables();
    FixedCallContext context;
    context.local_data = os::Failure{"HOME is not set"};
    const CallSite site{"main", "main", AppLocal{}};
    // The expected value is wrapped in CallAnswer because comparing two variants needs the same
    // variant type on both sides; a plain Rejected would not convert.
    EXPECT_EQ(
        answer_page_call(
            tables, call_message("path.resolve_directory", R"({"directory":"app_local_data"})"),
            site, context),
        CallAnswer(Rejected{"the folder \"app_local_data\" is unknown: HOME is not set"}));
}

}  // namespace
}  // namespace webshell::testing
