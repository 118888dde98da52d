// The Windows bridge's answers: what it reads of a posted call, and the same refusals as on the
// other engine, the permission check first, with the real grants of the main window.

#include <gtest/gtest.h>

#include <string>

#include "config/permissions.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/win32/page_call_reply.hpp"

namespace webshell::win32 {
namespace {

TEST(PostedCall, ReadsTheCommandAndTheIdAndNothingElse) {
    struct Case {
        const char* json;
        std::optional<std::string> command;
        const char* id;
    };
    const Case cases[] = {
        {R"({"cmd":"app.version","args":{},"id":7})", "app.version", "7"},
        {R"( { "id" : "a\"b" , "cmd" : "window.title" } )", "window.title", R"("a\"b")"},
        {R"({"cmd":"x","args":{"deep":[1,{"a":[true,false,null,-1.5e3]}]},"id":[1,2]})", "x",
         "[1,2]"},
        {R"({"cmd":"caf\u00e9.\ud83d\ude00"})", "caf\xc3\xa9.\xf0\x9f\x98\x80", "null"},
        // No command: not an object, no "cmd", a "cmd" that is no string, broken JSON.
        {R"("app.version")", std::nullopt, "null"},
        {R"({"args":{}})", std::nullopt, "null"},
        {R"({"cmd":42,"id":1})", std::nullopt, "null"},
        {R"({"cmd":"app.version")", std::nullopt, "null"},
        {R"({"cmd":"app.version"} trailing)", std::nullopt, "null"},
        {R"({"cmd":"a\qb"})", std::nullopt, "null"},
        {"", std::nullopt, "null"},
    };
    for (const auto& c : cases) {
        const PostedCall call = read_posted_call(c.json);
        EXPECT_EQ(call.command, c.command) << c.json;
        if (c.command) {
            EXPECT_EQ(call.id_json, c.id) << c.json;
        }
    }
}

TEST(PostedCall, DeepNestingIsRefusedNotFollowed) {
    const std::string deep =
        R"({"cmd":"app.version","args":)" + std::string(10000, '[') + std::string(10000, ']') + "}";
    EXPECT_FALSE(read_posted_call(deep).command.has_value());
}

TEST(PostedCallAnswer, RefusesAsTheOtherEngineDoesWithThePermissionCheckFirst) {
    const PermissionTables tables = corvessa::build_permission_tables();
    const CallOrigin loading_page = origin_of_page("corvessa", "corvessa://localhost/index.html");
    const CallOrigin backend = origin_of_page("corvessa", "http://127.0.0.1:8000/");
    ASSERT_TRUE(std::holds_alternative<AppLocal>(loading_page));
    ASSERT_TRUE(std::holds_alternative<Remote>(backend));

    // The backend's page may call nothing.
    EXPECT_EQ(answer_posted_call(tables, R"({"cmd":"app.version","id":3})", "main", backend),
              R"({"id":3,"error":"Command app.version not allowed by ACL"})");
    // The loading page is granted the call, which this engine does not carry out.
    EXPECT_EQ(answer_posted_call(tables, R"({"cmd":"app.version","id":"x"})", "main", loading_page),
              R"({"id":"x","error":"Command app.version not found"})");
    // Another window is covered by no grant.
    EXPECT_EQ(answer_posted_call(tables, R"({"cmd":"app.version","id":1})", "other", loading_page),
              R"({"id":1,"error":"Command app.version not allowed by ACL"})");
    // An operation of no module, and a message that is no call.
    EXPECT_EQ(answer_posted_call(tables, R"({"cmd":"mine","id":2})", "main", loading_page),
              R"({"id":2,"error":"Command mine not found"})");
    EXPECT_EQ(
        answer_posted_call(tables, "[1]", "main", loading_page),
        R"({"id":null,"error":"Invalid call: expected an object with the command's name in \"cmd\""})");
}

}  // namespace
}  // namespace webshell::win32
