// The names the application gives its pages, checked where they enter the shell.

#include "webshell/page_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace webshell {
namespace {

// Runs tables of names through the checks on the application-local scheme and the page-call
// channel, then through the check that takes both together. The first two tables compare just
// whether a name is usable; the last one fixes the exact error text. A scheme has to serve as a
// host label too, so its rules are narrower than those for URL schemes.
TEST(PageNames, AppSchemesAreLowerCaseSchemesThatAlsoNameAHost) {
    const struct {
        // The case with an embedded NUL passes its length, 4, because a view made from the bare
        // literal would end at "ap" and test another name.
        std::string_view scheme;
        bool usable;
    } cases[] = {
        {"corvessa", true},
        {"app", true},
        {"a", true},
        {"my-app2", true},
        {"", false},
        {"Corvessa", false},
        {"2app", false},
        {"-app", false},
        {"app-", false},
        {"my+app", false},  // a URL scheme, but no host label
        {"my.app", false},
        {"my_app", false},
        {"app:", false},
        {"app ", false},
        {std::string_view("ap\0p", 4), false},
        {"caf\xc3\xa9", false},
        // Schemes the webview serves itself.
        {"http", false},
        {"https", false},
        {"file", false},
        {"about", false},
        {"data", false},
        {"blob", false},
        {"javascript", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_app_scheme(c.scheme).ok(), c.usable) << c.scheme;
    }
    // A host label has at most 63 characters.
    EXPECT_TRUE(check_app_scheme(std::string(63, 'a')).ok());
    EXPECT_FALSE(check_app_scheme(std::string(64, 'a')).ok());
}

TEST(PageNames, ChannelsArePlainIdentifiers) {
    const struct {
        // Upper-case letters and '_' are accepted here but refused in a scheme; '-' is the other
        // way round.
        std::string_view channel;
        bool usable;
    } cases[] = {
        {"corvessa", true}, {"Corvessa_2", true},   {"_private", true}, {"x", true},
        {"", false},        {"2corvessa", false},   {"my-app", false},  {"my.app", false},
        {"a b", false},     {"caf\xc3\xa9", false}, {"a;b", false},     {"a\"b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_call_channel(c.channel).ok(), c.usable) << c.channel;
    }
}

TEST(PageNames, TheErrorSaysWhichNameIsWrongAndWhy) {
    const struct {
        PageNames names;
        // These are raw strings, so \x22 and \x0a are literal text: the quote and the line break
        // in the name have to come out escaped.
        std::string_view error;
    } cases[] = {
        {{"", "corvessa"}, R"(the application-local scheme "" cannot be used: it is empty)"},
        {{"My App", "corvessa"},
         R"(the application-local scheme "My App" cannot be used: it must be lower-case letters, )"
         R"(digits and '-', starting with a letter and not ending with '-')"},
        {{"https", "corvessa"},
         R"(the application-local scheme "https" cannot be used: the webview serves that scheme )"
         "itself"},
        {{"corvessa", "a\"b\n"},
         R"(the page-call channel "a\x22b\x0a" cannot be used: it must be a plain identifier )"
         R"((ASCII letters, digits and '_', not starting with a digit))"},
        // Both wrong: the scheme is named first.
        {{"", ""}, R"(the application-local scheme "" cannot be used: it is empty)"},
    };
    for (const auto& c : cases) {
        const auto result = check_page_names(c.names);
        // Stops the test here on a usable name, since the next lines read the error.
        ASSERT_FALSE(result.ok()) << c.error;
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_EQ(result.error().code, 0);
    }
    // One word may serve as both scheme and channel.
    EXPECT_TRUE(check_page_names({"corvessa", "corvessa"}).ok());
}

}  // namespace
}  // namespace webshell
