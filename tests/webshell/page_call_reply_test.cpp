// The answers posted back to a page as a message of its own (the Windows bridge's way): the same
// answers as every engine's, from the very table the other tests read, and how they travel back
// to the page as a message carrying the call's id. Run on every platform; a path answer follows
// the platform's paths.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "bridge_test_support.hpp"
#include "config/permissions.hpp"
#include "page_call_cases.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/page_calls/page_call_reply.hpp"

namespace webshell {
namespace {

using testing::FixedCallContext;
using testing::PageCallCase;

// path.join's answer for "a" and "b", with the platform's separator.
#ifdef _WIN32
constexpr const char* JOINED_A_B = R"("a\\b")";
#else
constexpr const char* JOINED_A_B = R"("a/b")";
#endif

const std::string INVALID_CALL =
    R"("Invalid call: expected an object with the command's name in \"cmd\"")";

TEST(PostedCallAnswer, AreTheAnswersOfEveryEngine) {
    const PermissionTables tables = testing::main_window_tables();
    const FixedCallContext context;
    for (const std::span<const PageCallCase> cases :
         {testing::permission_cases(), testing::malformed_cases(), testing::hostile_cases(),
          testing::app_and_window_cases(), testing::portable_path_cases()}) {
        for (const PageCallCase& call : cases) {
            const CallSite site{call.window_label, call.window_label, call.origin};
            EXPECT_EQ(answer_page_call(tables, call.message, site, context), call.expected)
                << call.name;
            EXPECT_EQ(answer_posted_call(tables, call.message, site, context),
                      answer_message(call.message, call.expected))
                << call.name;
        }
    }
}

TEST(PostedCallAnswer, CarriesTheCallsIdAsSentAndTheResultOrTheError) {
    const PermissionTables tables = testing::main_window_tables();
    const FixedCallContext context;
    const CallSite site{"main", "main", AppLocal{}};
    struct Case {
        std::string message;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"app.version","args":{},"id":7})", R"({"id":7,"result":"2.4.2"})"},
        {R"( { "id" : "a\"b" , "cmd" : "window.title" } )", R"({"id":"a\"b","result":"Corvessa"})"},
        {R"({"cmd":"window.inner_size","id":{"n": [true, null, -1.5e3]}})",
         R"({"id":{"n":[true,null,-1.5e3]},"result":{"width":1280,"height":800}})"},
        {R"({"cmd":"app.name","id":123456789012345678901234567890})",
         R"({"id":123456789012345678901234567890,"result":"corvessa"})"},
        {R"({"cmd":"x","args":{"deep":[1,{"a":[true,false,null,-1.5e3]}]},"id":[1,2]})",
         R"({"id":[1,2],"error":"Command x not found"})"},
        {R"({"cmd":"caf\u00e9.\ud83d\ude00"})",
         "{\"id\":null,\"error\":\"Command caf\xc3\xa9.\xf0\x9f\x98\x80 not found\"}"},
        {R"({"cmd":"window.title","id":"\u2028"})",
         "{\"id\":\"\xe2\x80\xa8\",\"result\":\"Corvessa\"}"},
        // No call: the id when the message is an object, else none.
        {R"({"cmd":42,"id":1})", R"({"id":1,"error":)" + INVALID_CALL + "}"},
        {R"({"args":{}})", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {R"("app.version")", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {R"({"cmd":"app.version")", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {R"({"cmd":"app.version","id":3} trailing)", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {R"({"cmd":"a\qb","id":3})", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {"", R"({"id":null,"error":)" + INVALID_CALL + "}"},
        {R"({"cmd":"app.version","args":)" + std::string(10000, '[') + std::string(10000, ']') +
             R"(,"id":4})",
         R"({"id":null,"error":)" + INVALID_CALL + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer_posted_call(tables, c.message, site, context), c.reply) << c.message;
    }
}

TEST(PostedCallAnswer, ChecksThePermissionFirstWithTheMainWindowsRealGrants) {
    const PermissionTables tables = corvessa::build_permission_tables();
    const FixedCallContext context;
    const CallOrigin loading_page = origin_of_page("corvessa", "corvessa://localhost/index.html");
    const CallOrigin backend = origin_of_page("corvessa", "http://127.0.0.1:8000/");
    ASSERT_TRUE(std::holds_alternative<AppLocal>(loading_page));
    ASSERT_TRUE(std::holds_alternative<Remote>(backend));
    const auto answer = [&](const char* message, const char* label, const CallOrigin& origin) {
        return answer_posted_call(tables, message, CallSite{label, label, origin}, context);
    };

    // The backend's page may call nothing.
    EXPECT_EQ(answer(R"({"cmd":"app.version","id":3})", "main", backend),
              R"({"id":3,"error":"Command app.version not allowed by ACL"})");
    // The loading page is granted the call, and gets its answer.
    EXPECT_EQ(answer(R"({"cmd":"app.version","id":"x"})", "main", loading_page),
              R"({"id":"x","result":"2.4.2"})");
    EXPECT_EQ(
        answer(R"({"cmd":"path.join","args":{"paths":["a","b"]},"id":5})", "main", loading_page),
        std::string(R"({"id":5,"result":)") + JOINED_A_B + "}");
    // Granted, but nothing the shell answers.
    EXPECT_EQ(answer(R"({"cmd":"event.listen","id":6})", "main", loading_page),
              R"({"id":6,"error":"Command event.listen not found"})");
    // Another window is covered by no grant.
    EXPECT_EQ(answer(R"({"cmd":"app.version","id":1})", "other", loading_page),
              R"({"id":1,"error":"Command app.version not allowed by ACL"})");
    // An operation of no module, and a message that is no call.
    EXPECT_EQ(answer(R"({"cmd":"mine","id":2})", "main", loading_page),
              R"({"id":2,"error":"Command mine not found"})");
    EXPECT_EQ(answer("[1]", "main", loading_page), R"({"id":null,"error":)" + INVALID_CALL + "}");
}

}  // namespace
}  // namespace webshell
