// The health probe's verdict over the statuses a backend may answer with.

#include <gtest/gtest.h>

#include "backend/backend_health.hpp"
#include "http/test_server.hpp"

namespace {

using test_http::response;

TEST(ProbeUrl, HealthyOnlyForAFinalStatusBelow400) {
    // The number after "/status/" is the status to answer with, so "/status/404" gives 404. The
    // two named paths have to be handled first, because they hold no number for stoi to read.
    test_http::TestServer server([](const std::string& path) {
        if (path == "/moved") {
            return response(301, "Location: /status/200\r\n");
        }
        if (path == "/too-far") {
            // Redirects to itself, so a final status is never reached and the probe has to give
            // up.
            return response(302, "Location: /too-far\r\n");
        }
        return response(std::stoi(path.substr(std::string("/status/").size())), "", "{}");
    });
    // 300 and 399 are sent without a Location header, which makes them final answers rather than
    // redirects to follow.
    const struct {
        const char* path;
        bool healthy;
    } cases[] = {
        {"/status/200", true},  {"/status/204", true},  {"/status/300", true},
        {"/status/399", true},  {"/moved", true},       {"/status/400", false},
        {"/status/404", false}, {"/status/500", false}, {"/status/503", false},
        {"/too-far", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvessa::probe_url(server.url(c.path)), c.healthy) << c.path;
    }
}

TEST(ProbeUrl, NothingListeningIsUnhealthy) {
    const auto url = "http://127.0.0.1:" + std::to_string(test_http::unused_port()) + "/api/health";
    EXPECT_FALSE(corvessa::probe_url(url));
}

}  // namespace
