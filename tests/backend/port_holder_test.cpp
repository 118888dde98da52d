// Who holds the backend's port decides whether the window may be pointed there.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "backend/backend_tree.hpp"
#include "backend/port_holder.hpp"

namespace corvessa {
namespace {

using Verdict = PortHolder::Verdict;

// The backend's tree in these cases: processes 100 (the launcher) and 101 (its server).
const std::set<long> TREE{100, 101};

// listeners holds either the sockets found on the port or the system error that kept them from
// being read.
struct PortCase {
    const char* name;
    os::Result<std::vector<os::Listener>> listeners;
    PortHolder expected;
};

// Picked up by the test framework when it prints a parameter; otherwise a failing case would be
// shown as raw bytes.
void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string UNKNOWN_PREFIX = "cannot tell which process holds 127.0.0.1:8000 (";
const std::string UNKNOWN_SUFFIX = "); its pages are shown as the backend's";

// The rows fix an order of precedence. One stranger decides the verdict even beside the backend or
// a socket without an owner. Failing that, a socket without an owner makes it unknown, even beside
// process 101. An empty list is unknown too, so the backend verdict needs at least one listener
// and all of them in the tree.
std::vector<PortCase> port_cases() {
    using L = std::vector<os::Listener>;
    return {
        {"TheServerOfTheTree", L{{101}}, {Verdict::backend, ""}},
        {"IPv4AndIPv6OfTheTree", L{{100}, {101}}, {Verdict::backend, ""}},
        {"AStranger",
         L{{4242}},
         {Verdict::stranger,
          "127.0.0.1:8000 is held by process 4242 (python3), not by the backend"}},
        {"AStrangerBesideTheBackend",
         L{{101}, {4242}},
         {Verdict::stranger,
          "127.0.0.1:8000 is held by process 4242 (python3), not by the backend"}},
        {"AStrangerWithoutName",
         L{{77}},
         {Verdict::stranger, "127.0.0.1:8000 is held by process 77 (?), not by the backend"}},
        {"AStrangerOutweighsAnOwnerlessSocket",
         L{{std::nullopt}, {4242}},
         {Verdict::stranger,
          "127.0.0.1:8000 is held by process 4242 (python3), not by the backend"}},
        {"NoOwnerGiven",
         L{{101}, {std::nullopt}},
         {Verdict::unknown, UNKNOWN_PREFIX +
                                "the system does not say who holds a socket listening on it" +
                                UNKNOWN_SUFFIX}},
        {"NoListener",
         L{},
         {Verdict::unknown, UNKNOWN_PREFIX + "no listening socket was found" + UNKNOWN_SUFFIX}},
        {"UnreadableTables",
         os::Error(13, "Permission denied"),
         {Verdict::unknown, UNKNOWN_PREFIX + "Permission denied (os error 13)" + UNKNOWN_SUFFIX}},
    };
}

class JudgePortHolders : public ::testing::TestWithParam<PortCase> {};

TEST_P(JudgePortHolders, NamesWhoHoldsThePort) {
    const auto& c = GetParam();
    // Tree membership and process names come in as functions, so no real process is looked at. The
    // lookup returns an empty name for everything but 4242, and the message turns that into "(?)",
    // as for process 77.
    const auto verdict = judge_port_holders(
        c.listeners, [](long pid) { return TREE.contains(pid); },
        [](long pid) { return pid == 4242 ? std::string("python3") : std::string(); });
    EXPECT_EQ(verdict, c.expected);
}

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, JudgePortHolders, ::testing::ValuesIn(port_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SurvivorsMessage, NamesEachProcessLeft) {
    EXPECT_EQ(survivors_message({{1234, "python3"}, {1240, "sh"}}),
              "backend processes still running 5s after they were ended: 1234 (python3), 1240 "
              "(sh)");
    // An empty name is shown as "?" here as well.
    EXPECT_EQ(survivors_message({{9, ""}}),
              "backend processes still running 5s after they were ended: 9 (?)");
}

}  // namespace
}  // namespace corvessa
