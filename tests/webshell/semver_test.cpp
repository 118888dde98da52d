/*
 * Checks that SemVer::parse splits a version text into three numbers, a pre-release and a build
 * part, and that it refuses malformed text instead of repairing it. The precedence tests build
 * their values through the same parser, so a parsing fault can show up there as well. Ordering and
 * equality are tested apart because they treat build metadata differently.
 */
#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

#include "webshell/config.hpp"

namespace {

using webshell::SemVer;

struct Valid {
    std::string text;
    SemVer expected;
};

// The first '-' after the numbers starts the pre-release and later ones belong to it:
// "1.2.3----RC-SNAPSHOT.12.9.1--.12+788" keeps three dashes in front of RC. "0A" may begin with a
// zero because it is not purely numeric. 18446744073709551615 is the largest 64-bit unsigned value
// and must still fit.
TEST(SemVerParse, AcceptsTheGrammar) {
    const Valid cases[] = {
        {"2.4.2", {2, 4, 2, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
        {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
        {"1.0.0-alpha0.valid", {1, 0, 0, "alpha0.valid", ""}},
        {"1.0.0-0A.is.legal", {1, 0, 0, "0A.is.legal", ""}},
        {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
        {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
        // Leading zeros are fine in build metadata, and '-' after '+' belongs to the build.
        {"1.0.0+001", {1, 0, 0, "", "001"}},
        {"1.0.0+a-b", {1, 0, 0, "", "a-b"}},
        {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", {1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"}},
        {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
    };
    for (const auto& c : cases) {
        const auto parsed = SemVer::parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

// Near misses of the accepted forms: surrounding spaces, missing or extra numbers, empty
// identifiers, and leading zeros in numeric ones such as "-01". 18446744073709551616 is one above
// the 64-bit limit and must be refused, not wrapped to 0.
TEST(SemVerParse, RejectsEverythingElse) {
    for (const char* text : {
             "",
             "2",
             "2.4",
             "2.4.2.0",
             "v2.4.2",
             " 2.4.2",
             "2.4.2 ",
             "02.4.2",
             "2.04.2",
             "2.4.02",
             "2.4.-2",
             "2..2",
             "2.4.2.",
             ".2.4.2",
             "a.b.c",
             "2.4.2-",
             "2.4.2+",
             "2.4.2-+build",
             "2.4.2-alpha..1",
             "2.4.2-alpha.",
             "2.4.2-01",
             "2.4.2-alpha.01",
             "2.4.2+build..1",
             "2.4.2-alpha_beta",
             "2.4.2+build+more",
             "2.4.2-é",
             "18446744073709551616.0.0",
             "1.2.3.DEV",
         }) {
        EXPECT_FALSE(SemVer::parse(text).has_value()) << '"' << text << '"';
    }
}

// Neighbours in the list differ by one rule: "alpha" is below "alpha.1" because it has fewer
// identifiers, "alpha.1" below "alpha.beta" because numbers rank under words, and "beta.2" below
// "beta.11" because numbers compare by value, not as text.
TEST(SemVerPrecedence, FollowsTheOrderOfReleases) {
    const std::vector<std::string> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                                "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                                "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                                "1.1.0",       "2.0.0",         "2.4.2",
                                                "2.4.10",      "10.0.0"};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const auto a = *SemVer::parse(ascending[i]);
            const auto b = *SemVer::parse(ascending[j]);
            // Comparing all index pairs covers both directions and, where i equals j, equivalence.
            // The strong ordering of the indices is converted to the weak one that SemVer yields.
            EXPECT_EQ(a <=> b, std::weak_ordering(i <=> j))
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

// Two versions can be equivalent under <=> and still differ under ==, so neither operator can
// stand in for the other.
TEST(SemVerPrecedence, IgnoresBuildMetadataButEqualityDoesNot) {
    const auto a = *SemVer::parse("2.4.2+one");
    const auto b = *SemVer::parse("2.4.2+two");
    EXPECT_TRUE((a <=> b) == 0);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(*SemVer::parse("2.4.2-rc.1+x") < *SemVer::parse("2.4.2"));
}

}  // namespace
