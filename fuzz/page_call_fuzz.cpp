// Page calls on arbitrary message text, as a hostile page could post it, from the application-local
// page of the main window with the main window's real grants: answering never crashes, a resolved
// call's value is valid JSON, and the message that carries the answer back to the page is valid
// JSON with the call's id as the page sent it.
//
// Input: the message's text, byte for byte.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "config/permissions.hpp"
#include "fuzz_check.hpp"
#include "webshell/page_calls/json.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace {

using corvessa::fuzz::require;
using webshell::page_calls::parse_json;

// Fixed facts: the fuzzer looks at the answering, not at any window.
class FixedContext final : public webshell::CallContext {
  public:
    webshell::AppFacts app() const override {
        return {"corvessa", "2.4.2", "com.corvessa.app", "1.0.0"};
    }
    webshell::WindowFacts window() const override {
        webshell::WindowFacts facts;
        facts.inner_size = {1280, 800};
        facts.title = "Corvessa";
        return facts;
    }
    std::vector<std::string> window_labels() const override { return {"main"}; }
    os::Result<std::filesystem::path> local_data_dir() const override {
        return std::filesystem::path("/home/user/.local/share");
    }
    os::Result<std::filesystem::path> resource_dir() const override {
        return std::filesystem::path("/opt/corvessa");
    }
    os::Result<std::filesystem::path> current_dir() const override {
        return std::filesystem::path("/work/dir");
    }
};

const webshell::PermissionTables& tables() {
    static const webshell::PermissionTables instance = corvessa::build_permission_tables();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const FixedContext context;
    const webshell::CallSite site{"main", "main", webshell::AppLocal{}};
    const webshell::CallAnswer answer =
        webshell::answer_page_call(tables(), message, site, context);

    if (const auto* resolved = std::get_if<webshell::Resolved>(&answer)) {
        require(parse_json(resolved->json).has_value(), "a resolved value is valid JSON",
                resolved->json);
        require(parse_json(message).has_value(), "only a message that is JSON is answered",
                message);
    }
    const std::string reply = webshell::answer_message(message, answer);
    const auto read_back = parse_json(reply);
    require(read_back.has_value(), "the reply is valid JSON", reply);
    require(read_back->member("id") != nullptr, "the reply carries an id", reply);
    require((read_back->member("result") != nullptr) != (read_back->member("error") != nullptr),
            "the reply carries a result or an error", reply);
    return 0;
}
