/*
 * Runs tables of patterns against subjects through the two compile functions of GlobPattern, one
 * for labels and one for URLs, and checks the match verdicts. Each loop asserts that the pattern
 * compiled before it reads value(). The last test covers the refusing side, where the error text
 * has to say which kind of pattern was turned down.
 */
#include <gtest/gtest.h>

#include <string>

#include "webshell/acl/pattern.hpp"

namespace webshell {
namespace {

struct MatchCase {
    const char* pattern;
    // A std::string, so that a row can build a subject of 2000 characters in place.
    std::string subject;
    bool matches;
};

TEST(GlobPattern, MatchesWholeLabels) {
    // "a*a*a" needs three literal characters, so "aa" fails while "aaa" matches with both stars
    // empty. The rows with 2000 characters keep the matcher's cost in check: one that tried every
    // split between the stars would not finish in reasonable time when the final 'b' is absent.
    const MatchCase cases[] = {
        {"main", "main", true},
        {"main", "mainx", false},
        {"main", "xmain", false},
        {"main", "Main", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "any-label", true},
        {"**", "x", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"main*", "other", false},
        {"*-panel", "left-panel", true},
        {"*-panel", "left-panels", false},
        {"m?in", "main", true},
        {"m?in", "min", false},
        {"m?in", "maain", false},
        {"?", "", false},
        // A star has to give back characters it took for the rest to match.
        {"*ab", "aab", true},
        {"*a", "aba", true},
        {"*a", "bab", false},
        {"a*b*c", "axbyc", true},
        {"a*b*c", "axbyd", false},
        {"a*a*a", "aa", false},
        {"a*a*a", "aaa", true},
        {"*a*a*a*a*a*b", std::string(2000, 'a'), false},
        {"*a*a*a*a*a*b", std::string(2000, 'a') + "b", true},
    };
    for (const MatchCase& c : cases) {
        auto pattern = GlobPattern::compile_label(c.pattern);
        ASSERT_TRUE(pattern.ok()) << c.pattern;
        // The message shows at most 40 characters of the subject, which keeps a failing
        // 2000-character row readable.
        EXPECT_EQ(pattern.value().matches(c.subject), c.matches)
            << c.pattern << " against \"" << c.subject.substr(0, 40) << "\"";
        // The pattern keeps its source text as written; "**" is not shortened to "*".
        EXPECT_EQ(pattern.value().text(), c.pattern);
    }
}

TEST(GlobPattern, MatchesUrls) {
    // The slash after the port is literal, so port 80000 fails where the pattern wants '/' and
    // meets another '0'. A star runs across '?' and '#', and a pattern without one matches only
    // the identical URL.
    const MatchCase cases[] = {
        {"http://127.0.0.1:8000/*", "http://127.0.0.1:8000/", true},
        {"http://127.0.0.1:8000/*", "http://127.0.0.1:8000/app?x=1#y", true},
        {"http://127.0.0.1:8000/*", "http://127.0.0.1:80000/", false},
        {"http://127.0.0.1:8000/*", "https://127.0.0.1:8000/", false},
        {"http://127.0.0.1:8000/", "http://127.0.0.1:8000/index.html", false},
    };
    for (const MatchCase& c : cases) {
        auto pattern = GlobPattern::compile_url(c.pattern);
        ASSERT_TRUE(pattern.ok()) << c.pattern;
        EXPECT_EQ(pattern.value().matches(c.subject), c.matches) << c.pattern << " " << c.subject;
    }
}

TEST(GlobPattern, RejectsPatternsThatCannotMatchALabelOrUrl) {
    // A dot is refused in a label, although '-', '/', ':' and '_' are accepted further down.
    const char* bad_labels[] = {"", "ma in", "main!", "main\n", "caf\xc3\xa9", "[main]", "a.b"};
    for (const char* text : bad_labels) {
        auto pattern = GlobPattern::compile_label(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_NE(pattern.error().text.find("label pattern"), std::string::npos)
            << pattern.error().text;
    }
    const char* good_labels[] = {"main", "*", "?", "a-b/c:d_E9", "panel-*"};
    for (const char* text : good_labels) EXPECT_TRUE(GlobPattern::compile_label(text).ok()) << text;

    const char* bad_urls[] = {"", "http://a b/", "http://a/\x01", "http://caf\xc3\xa9/"};
    for (const char* text : bad_urls) {
        auto pattern = GlobPattern::compile_url(text);
        ASSERT_FALSE(pattern.ok()) << text;
        EXPECT_NE(pattern.error().text.find("URL pattern"), std::string::npos);
    }
    EXPECT_TRUE(GlobPattern::compile_url("https://*.example.com/*").ok());
}

}  // namespace
}  // namespace webshell
