#pragma once

// Shared by the page-call tests: permission tables like the main window's, and a call context of
// fixed facts.

#include <filesystem>
#include <string>
#include <vector>

#include "webshell/acl/acl.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell::testing {

// The catalogue's core default sets granted to application-local pages in windows labelled
// "main", and nothing else: the main window's grants.
PermissionTables main_window_tables();

// Facts of a 1280 x 800 window at scale 1, titled "Corvessa", and of an application "corvessa".
class FixedCallContext : public CallContext {
  public:
    FixedCallContext();

    AppFacts app() const override { return app_facts; }
    WindowFacts window() const override { return window_facts; }
    std::vector<std::string> window_labels() const override { return labels; }
    os::Result<std::filesystem::path> local_data_dir() const override { return local_data; }
    os::Result<std::filesystem::path> resource_dir() const override { return resources; }
    os::Result<std::filesystem::path> current_dir() const override { return current; }

    AppFacts app_facts;
    WindowFacts window_facts;
    std::vector<std::string> labels{"main"};
    os::Result<std::filesystem::path> local_data{std::filesystem::path("/home/user/.local/share")};
    os::Result<std::filesystem::path> resources{std::filesystem::path("/opt/corvessa")};
    os::Result<std::filesystem::path> current{std::filesystem::path("/work/dir")};
};

// A call message: {"cmd": <command>, "args": <args_json>, "id": 1}.
std::string call_message(const std::string& command, const std::string& args_json = "{}");

}  // namespace webshell::testing
