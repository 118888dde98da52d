// The exact bytes the supervisor writes into the window and into the log.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "backend/supervisor.hpp"

namespace corvessa {
namespace {

// A notice script as the page receives it, built from the text the user reads.
std::string notice_script(std::string_view text) {
    std::string script =
        "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">";
    for (char c : text) {
        // The markup sits in a single-quoted JavaScript string, so an apostrophe in the text would
        // end it early: "l'application" has to become "l\'application". Going byte by byte is fine
        // for UTF-8, because no byte of a multi-byte character equals an apostrophe.
        if (c == '\'') {
            script += '\\';
        }
        script += c;
    }
    script += "</p>'";
    return script;
}

// The size counts bytes of the finished script, not characters. For "reconnecting", the wrapper
// takes 79 bytes and the 51 characters take 54, since é needs two bytes and the dash three: 133 in
// all.
struct NoticeCase {
    const char* name;
    std::string_view script;
    std::string_view text;  // UTF-8, as typed
    std::size_t bytes;
};

class Notice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notice, IsTheOneLineScriptWithTheExactText) {
    const NoticeCase& c = GetParam();
    EXPECT_EQ(c.script, notice_script(c.text));
    // The literal length does not depend on notice_script, so the same slip made in both the
    // constant and the expected text still fails here if it changes the size.
    EXPECT_EQ(c.script.size(), c.bytes);
}

// The name field becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Notice,
    ::testing::Values(
        NoticeCase{"start_failure", START_FAILURE_NOTICE,
                   "Échec du démarrage du backend. Consultez les journaux et redémarrez "
                   "l'application.",
                   165},
        NoticeCase{"reconnecting", RECONNECTING_NOTICE,
                   "Le backend ne répond plus — reconnexion en cours...", 133},
        NoticeCase{"restart_failure", RESTART_FAILURE_NOTICE,
                   "Échec du redémarrage du backend. Consultez les journaux et redémarrez "
                   "l'application.",
                   167}),
    [](const ::testing::TestParamInfo<NoticeCase>& p) { return std::string(p.param.name); });

// Expected texts are written out with their numbers, so a message that comes to state another
// limit or timeout fails here.
TEST(SupervisorMessages, AreFilledFromTheConstants) {
    const std::pair<std::string, std::string> cases[] = {
        {start_timeout_message(), "backend did not become ready within 30s"},
        {probe_failed_message(1), "backend health check failed (1/5)"},
        {probe_failed_message(3), "backend health check failed (3/5)"},
        {probe_failed_message(5), "backend health check failed (5/5)"},
        {restarting_message(), "backend unresponsive after 5 checks; restarting backend process"},
        {restart_timeout_message(), "backend did not come back up within 30s after restart"},
        {std::string(RESTARTED_MESSAGE), "backend restarted successfully"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
}  // namespace corvessa
