/*
 * Builds tables of page calls paired with the exact answers they must get, plus the printers
 * GoogleTest uses when a comparison fails. A test walks a table's span, makes a call site from the
 * case's window label and origin, passes the message on and compares the whole answer with the
 * expected one; the posted-reply test also wraps that expected answer with the call's id. The
 * tables share the two page origins, the invalid-call text and the helpers below. Since every
 * expectation is literal text, a change to an error message, a fixed fact or a grant has to be
 * matched here.
 */
#include "page_call_cases.hpp"

#include <string>
#include <variant>

#include "bridge_test_support.hpp"

namespace webshell {

// GoogleTest finds this through argument-dependent lookup on the answer's alternatives, so it
// belongs in webshell and not in webshell::testing. JSON is printed raw and a message in quotes: a
// failure reads as resolved 1.0 or as rejected "Command frobnicate not found".
void PrintTo(const CallAnswer& answer, std::ostream* out) {
    // get_if gives null for the other alternative instead of throwing, so the else branch can rely
    // on a Rejected being held.
    if (const auto* resolved = std::get_if<Resolved>(&answer)) {
        *out << "resolved " << resolved->json;
    } else {
        *out << "rejected \"" << std::get<Rejected>(answer).message << "\"";
    }
}

}  // namespace webshell

namespace webshell::testing {
namespace {

// The tables copy these constants on their first call, so that call has to come after this file's
// static initialisation, as it does from a running test.
const CallOrigin LOADING_PAGE = AppLocal{};
// The origin reaches the check through the call site, beside the message, so a page cannot choose
// it by what it posts.
const CallOrigin BACKEND_PAGE = Remote{"http://127.0.0.1:8000/"};
// One text answers both a message that does not parse and one that parses but has no string in
// "cmd"; the page is not told which it was.
const std::string INVALID_CALL =
    "Invalid call: expected an object with the command's name in \"cmd\"";

// Gives the refusal for a granted operation with bad arguments. The detail carries its own quotes:
// "path.join" with "\"paths\" must not be empty" ends in: command path.join: "paths" must not be
// empty.
Rejected invalid(const std::string& command, const std::string& detail) {
    return Rejected{"Invalid arguments for command " + command + ": " + detail};
}

// `count` arrays nested inside each other.
std::string nested_arrays(std::size_t count) {
    // All opening brackets come first, so a count of 3 gives [[[]]]. A count of 0 gives empty
    // text, which is no JSON value and would spoil the message around it.
    return std::string(count, '[') + std::string(count, ']');
}

}  // namespace

// Prints the name alone, because a message can run to over 100000 characters. Without this
// overload GoogleTest would fall back to dumping the object's bytes.
void PrintTo(const PageCallCase& call, std::ostream* out) {
    *out << call.name;
}

// The cases pin the order of the steps. A name of no known module is "not found" on either page,
// before grants matter: backend.restart, frobnicate. A known module without a matching grant is
// "not allowed", even for an operation that does not exist, such as window.explode. A granted
// operation with no handler, such as event.listen, is "not found" again, and only a granted and
// handled one has its arguments judged. Missing or null "args" count as no arguments, while [1] is
// refused.
std::span<const PageCallCase> permission_cases() {
    // Static, since the returned span only points at the cases: an automatic array would be gone
    // before the caller read it. It is built once, on the first call.
    static const PageCallCase CASES[] = {
        PageCallCase{"GrantedAndHandled", call_message("window.inner_size"), "main", LOADING_PAGE,
                     Resolved{R"({"width":1280,"height":800})"}},
        PageCallCase{"GrantedWithoutArgs", R"({"cmd":"window.inner_size","id":7})", "main",
                     LOADING_PAGE, Resolved{R"({"width":1280,"height":800})"}},
        PageCallCase{"GrantedWithNullArgs", R"({"cmd":"window.inner_size","args":null})", "main",
                     LOADING_PAGE, Resolved{R"({"width":1280,"height":800})"}},
        PageCallCase{"NotGranted", call_message("window.set_title", R"({"title":"x"})"), "main",
                     LOADING_PAGE, Rejected{"Command window.set_title not allowed by ACL"}},
        PageCallCase{"LogWriteOnTheLoadingPage", call_message("log.write"), "main", LOADING_PAGE,
                     Rejected{"Command log.write not allowed by ACL"}},
        PageCallCase{"LogWriteOnTheBackendPage", call_message("log.write"), "main", BACKEND_PAGE,
                     Rejected{"Command log.write not allowed by ACL"}},
        PageCallCase{"RemotePage", call_message("window.inner_size"), "main", BACKEND_PAGE,
                     Rejected{"Command window.inner_size not allowed by ACL"}},
        PageCallCase{
            "RemotePageClaimingToBeLocal",
            R"({"cmd":"window.inner_size","args":{},"id":1,"origin":"corvessa://localhost",)"
            R"("url":"corvessa://localhost/index.html","label":"main"})",
            "main", BACKEND_PAGE, Rejected{"Command window.inner_size not allowed by ACL"}},
        PageCallCase{"OtherWindow", call_message("window.inner_size"), "settings", LOADING_PAGE,
                     Rejected{"Command window.inner_size not allowed by ACL"}},
        PageCallCase{"UnknownOperationOfAKnownModule", call_message("window.explode"), "main",
                     LOADING_PAGE, Rejected{"Command window.explode not allowed by ACL"}},
        PageCallCase{"UnknownModule", call_message("backend.restart"), "main", LOADING_PAGE,
                     Rejected{"Command backend.restart not found"}},
        PageCallCase{"NameWithoutModule", call_message("frobnicate"), "main", LOADING_PAGE,
                     Rejected{"Command frobnicate not found"}},
        PageCallCase{"UnknownNameOnARemotePage", call_message("frobnicate"), "main", BACKEND_PAGE,
                     Rejected{"Command frobnicate not found"}},
        PageCallCase{"GrantedButNotHandled", call_message("event.listen"), "main", LOADING_PAGE,
                     Rejected{"Command event.listen not found"}},
        PageCallCase{"GrantedTrayButNotHandled", call_message("tray.new"), "main", LOADING_PAGE,
                     Rejected{"Command tray.new not found"}},
        // The check comes first: a refused call learns nothing about its arguments.
        PageCallCase{"RefusedWithBadArgs", R"({"cmd":"window.set_title","args":42})", "main",
                     LOADING_PAGE, Rejected{"Command window.set_title not allowed by ACL"}},
        PageCallCase{
            "GrantedWithBadArgs", R"({"cmd":"window.inner_size","args":[1]})", "main", LOADING_PAGE,
            Rejected{"Invalid arguments for command window.inner_size: \"args\" must be an "
                     "object"}}};
    // The span takes its length from the array, so a new case needs no count kept elsewhere.
    return CASES;
}

// Two kinds are mixed here: text that is not one JSON document, and valid JSON that is no object
// with a string "cmd". {"cmd":5} is of the second kind; the number is not turned into a name.
std::span<const PageCallCase> malformed_cases() {
    // The explicit length in EmbeddedNul matters. The call itself takes 18 characters and the NUL
    // is the 19th; built from a plain literal, the string would end before the NUL and be a valid
    // app.name call.
    static const PageCallCase CASES[] = {
        PageCallCase{"NotJson", "window.inner_size", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"Empty", "", "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"String", R"("window.inner_size")", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"Array", R"(["window.inner_size"])", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"NoCommand", R"({"args":{},"id":1})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"NumericCommand", R"({"cmd":5})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"ObjectCommand", R"({"cmd":{"name":"app.name"}})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"EmbeddedNul", std::string("{\"cmd\":\"app.name\"}\0x", 19), "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}}};
    return CASES;
}

// Answers are compared as JSON text, so quotes, member order and number form all count: the scale
// factor is 1.0, not 1.
std::span<const PageCallCase> app_and_window_cases() {
    // Inner and outer values differ so that a mix-up shows. The inner area starts 5 right of and
    // 20 below the outer corner; 5 + 1280 + 5 gives the outer width 1290 and 20 + 800 + 5 the
    // outer height 825. The webview has the inner size.
    static const PageCallCase CASES[] = {
        PageCallCase{"AppName", call_message("app.name"), "main", LOADING_PAGE,
                     Resolved{R"("corvessa")"}},
        PageCallCase{"AppVersion", call_message("app.version"), "main", LOADING_PAGE,
                     Resolved{R"("2.4.2")"}},
        PageCallCase{"AppIdentifier", call_message("app.identifier"), "main", LOADING_PAGE,
                     Resolved{R"("com.corvessa.app")"}},
        PageCallCase{"ShellVersion", call_message("app.shell_version"), "main", LOADING_PAGE,
                     Resolved{R"("1.0.0")"}},
        PageCallCase{"InnerPosition", call_message("window.inner_position"), "main", LOADING_PAGE,
                     Resolved{R"({"x":10,"y":20})"}},
        PageCallCase{"OuterPosition", call_message("window.outer_position"), "main", LOADING_PAGE,
                     Resolved{R"({"x":5,"y":0})"}},
        PageCallCase{"OuterSize", call_message("window.outer_size"), "main", LOADING_PAGE,
                     Resolved{R"({"width":1290,"height":825})"}},
        PageCallCase{"ScaleFactor", call_message("window.scale_factor"), "main", LOADING_PAGE,
                     Resolved{"1.0"}},
        PageCallCase{"IsFocused", call_message("window.is_focused"), "main", LOADING_PAGE,
                     Resolved{"true"}},
        PageCallCase{"IsMaximized", call_message("window.is_maximized"), "main", LOADING_PAGE,
                     Resolved{"false"}},
        PageCallCase{"IsDecorated", call_message("window.is_decorated"), "main", LOADING_PAGE,
                     Resolved{"true"}},
        PageCallCase{"Title", call_message("window.title"), "main", LOADING_PAGE,
                     Resolved{R"("Corvessa")"}},
        PageCallCase{"AllWindows", call_message("window.get_all_windows"), "main", LOADING_PAGE,
                     Resolved{R"(["main"])"}},
        PageCallCase{"AllWebviews", call_message("webview.get_all_webviews"), "main", LOADING_PAGE,
                     Resolved{R"([{"label":"main","window_label":"main"}])"}},
        PageCallCase{"WebviewSize", call_message("webview.size"), "main", LOADING_PAGE,
                     Resolved{R"({"width":1280,"height":800})"}}};
    return CASES;
}

std::span<const PageCallCase> hostile_cases() {
    static const PageCallCase CASES[] = {
        // Nesting deeper than any call needs is refused, not followed; a few levels are fine.
        PageCallCase{"DeepNesting",
                     R"({"cmd":"app.name","args":{"a":)" + nested_arrays(100000) + "}}", "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"DeepNestingUnclosed",
                     R"({"cmd":"app.name","args":)" + std::string(100000, '{'), "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"ModestNesting",
                     R"({"cmd":"app.name","args":{"a":)" + nested_arrays(20) + "}}", "main",
                     LOADING_PAGE, Resolved{R"("corvessa")"}},
        // Numbers are checked, never computed with.
        PageCallCase{
            "HugeNumbers",
            R"({"cmd":"app.name","args":{"n":1e999999,"m":-123456789012345678901234567890.5E-99999},"id":123456789012345678901234567890})",
            "main", LOADING_PAGE, Resolved{R"("corvessa")"}},
        PageCallCase{"LongNumber", R"({"cmd":"app.name","id":)" + std::string(100000, '9') + "}",
                     "main", LOADING_PAGE, Resolved{R"("corvessa")"}},
        PageCallCase{"LeadingZero", R"({"cmd":"app.name","id":01})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"BareDot", R"({"cmd":"app.name","id":1.})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"NotANumber", R"({"cmd":"app.name","id":NaN})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"Infinity", R"({"cmd":"app.name","id":-Infinity})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        // Escapes.
        PageCallCase{"UnknownEscape", R"({"cmd":"app.n\ame"})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"ShortUnicodeEscape", R"({"cmd":"app.name","args":{"t":"\u12"}})", "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"HexEscape", R"({"cmd":"app.name","args":{"t":"\x41"}})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"EscapeAtTheEnd", "{\"cmd\":\"app.name\\", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"EscapedName", R"({"\u0063md":"\u0061pp.name"})", "main", LOADING_PAGE,
                     Resolved{R"("corvessa")"}},
        PageCallCase{"SurrogatePair", R"({"cmd":"path.basename","args":{"path":"a/\ud83d\ude00"}})",
                     "main", LOADING_PAGE, Resolved{"\"\xf0\x9f\x98\x80\""}},
        // A surrogate without its partner, as JavaScript strings may hold, reads as U+FFFD.
        PageCallCase{"LoneSurrogate",
                     R"({"cmd":"path.basename","args":{"path":"a/\ud800x\udc00"}})", "main",
                     LOADING_PAGE, Resolved{"\"\xef\xbf\xbdx\xef\xbf\xbd\""}},
        PageCallCase{"TwoHighSurrogates",
                     R"({"cmd":"path.basename","args":{"path":"\ud800\ud83d\ude00"}})", "main",
                     LOADING_PAGE, Resolved{"\"\xef\xbf\xbd\xf0\x9f\x98\x80\""}},
        // Text that is no UTF-8.
        PageCallCase{"InvalidUtf8", "{\"cmd\":\"app.name\",\"args\":{\"t\":\"\xff\"}}", "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"OverlongUtf8", "{\"cmd\":\"app.name\",\"args\":{\"t\":\"\xc0\xaf\"}}", "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"EncodedSurrogate", "{\"cmd\":\"app.name\",\"args\":{\"t\":\"\xed\xa0\x80\"}}",
                     "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"TruncatedUtf8", "{\"cmd\":\"app.name\",\"args\":{\"t\":\"\xe2\x82\"}}",
                     "main", LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"Utf8OutsideStrings", "{\"cmd\":\"app.name\"\xc2\xa0}", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        // NUL: raw, it is no JSON; escaped, it is part of the name and matches no operation.
        PageCallCase{"RawNulInAString", std::string("{\"cmd\":\"app.name\0\"}", 19), "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"LeadingNul", std::string("\0{\"cmd\":\"app.name\"}", 19), "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"EscapedNul", R"({"cmd":"app.name\u0000"})", "main", LOADING_PAGE,
                     Rejected{"Command app.name" + std::string(1, '\0') + " not allowed by ACL"}},
        PageCallCase{"EscapedNulInAPath", R"({"cmd":"path.basename","args":{"path":"a/b\u0000c"}})",
                     "main", LOADING_PAGE, Resolved{R"("b\u0000c")"}},
        // Structure.
        PageCallCase{"TrailingComma", R"({"cmd":"app.name",})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"MissingColon", R"({"cmd" "app.name"})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"SingleQuotes", R"({'cmd':'app.name'})", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"TwoDocuments", R"({"cmd":"app.name"}{"cmd":"app.name"})", "main",
                     LOADING_PAGE, Rejected{INVALID_CALL}},
        PageCallCase{"Unterminated", R"({"cmd":"app.name")", "main", LOADING_PAGE,
                     Rejected{INVALID_CALL}},
        PageCallCase{"WhiteSpaceAround", " \t\r\n{ \"cmd\" : \"app.name\" } \n", "main",
                     LOADING_PAGE, Resolved{R"("corvessa")"}},
        // A name given twice counts with its last value, for the check and the call alike.
        PageCallCase{"CommandTwice", R"({"cmd":"app.name","cmd":"window.set_title"})", "main",
                     LOADING_PAGE, Rejected{"Command window.set_title not allowed by ACL"}},
        PageCallCase{"CommandTwiceLastGranted", R"({"cmd":"window.set_title","cmd":"app.name"})",
                     "main", LOADING_PAGE, Resolved{R"("corvessa")"}},
        // Arguments of the wrong kind for a granted operation.
        PageCallCase{"ArgsString", R"({"cmd":"path.join","args":"a"})", "main", LOADING_PAGE,
                     invalid("path.join", "\"args\" must be an object")},
        PageCallCase{"PathsOfObjects", R"({"cmd":"path.join","args":{"paths":[{"a":1}]}})", "main",
                     LOADING_PAGE, invalid("path.join", "\"paths\" must be an array of strings")},
    };
    // EscapedNul expects the NUL inside the error text and adds it as a one-character string,
    // because appending the literal "\0" would add nothing. In the CommandTwice pair, the check
    // and the call have to read the same "cmd": if the check took the first and the call the last,
    // app.name's grant would let window.set_title through.
    return CASES;
}

// Inputs use forward slashes and the expected answers hold no separator that the platform chooses.
// A successful path.join does depend on it, so only its refusals are here.
std::span<const PageCallCase> portable_path_cases() {
    // Only the last extension counts and it comes without its dot: b.tar.gz gives gz. A file
    // without one is an error, not an empty string. The suffix for basename does include the dot,
    // so .txt leaves c. One wrong element refuses the whole "paths" array.
    static const PageCallCase CASES[] = {
        PageCallCase{"Basename", call_message("path.basename", R"({"path":"/a/b/c.txt"})"), "main",
                     LOADING_PAGE, Resolved{R"("c.txt")"}},
        PageCallCase{"BasenameWithoutSuffix",
                     call_message("path.basename", R"({"path":"/a/c.txt","ext":".txt"})"), "main",
                     LOADING_PAGE, Resolved{R"("c")"}},
        PageCallCase{"Extname", call_message("path.extname", R"({"path":"/a/b.tar.gz"})"), "main",
                     LOADING_PAGE, Resolved{R"("gz")"}},
        PageCallCase{"ExtnameNone", call_message("path.extname", R"({"path":"/a/README"})"), "main",
                     LOADING_PAGE, invalid("path.extname", "\"/a/README\" has no extension")},
        PageCallCase{"JoinNothing", call_message("path.join", R"({"paths":[]})"), "main",
                     LOADING_PAGE, invalid("path.join", "\"paths\" must not be empty")},
        PageCallCase{"JoinNotStrings", call_message("path.join", R"({"paths":["a",1]})"), "main",
                     LOADING_PAGE, invalid("path.join", "\"paths\" must be an array of strings")},
        PageCallCase{"NormalizeEmpty", call_message("path.normalize", R"({"path":""})"), "main",
                     LOADING_PAGE,
                     invalid("path.normalize", "\"path\" must be a non-empty string")},
        PageCallCase{"IsAbsoluteNotAString", call_message("path.is_absolute", R"({"path":null})"),
                     "main", LOADING_PAGE,
                     invalid("path.is_absolute", "\"path\" must be a string")},
        PageCallCase{"AbsoluteBelowAFolder",
                     call_message("path.resolve_directory",
                                  R"({"directory":"resource","path":"/etc/passwd"})"),
                     "main", LOADING_PAGE,
                     invalid("path.resolve_directory", "\"/etc/passwd\" must be a relative path")},
        PageCallCase{"UnknownFolder",
                     call_message("path.resolve_directory", R"({"directory":"desktop"})"), "main",
                     LOADING_PAGE,
                     invalid("path.resolve_directory",
                             "unknown directory \"desktop\" (known: local_data, app_local_data, "
                             "resource)")},
    };
    // UnknownFolder spells out the list of known directories in its order, so adding a directory
    // changes this expectation too.
    return CASES;
}

}  // namespace webshell::testing
