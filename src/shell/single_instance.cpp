#include "shell/single_instance.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "config/app_identity.hpp"
#include "os/files.hpp"

namespace corvessa {
namespace {

constexpr const char* IDENTIFIER = CORVESSA_APP_IDENTIFIER_TEXT;

// Where the claim's lock and socket live: the user's runtime folder, else the app's data folder.
std::optional<std::filesystem::path> claim_folder() {
    if (auto runtime = os::user_runtime_dir()) {
        return *runtime / IDENTIFIER;
    }
    if (auto data = os::local_app_data_dir()) {
        return data.value() / IDENTIFIER;
    }
    return std::nullopt;
}

void write_line(std::FILE* stream, const std::string& line) {
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
}

}  // namespace

std::optional<os::InstanceClaim> claim_single_instance() {
    const auto folder = claim_folder();
    if (!folder) {
        write_line(stderr, "cannot make sure that only one copy runs: no folder for its lock");
        return std::nullopt;
    }
    auto claim = os::claim_instance(IDENTIFIER, *folder);
    if (!claim) {
        write_line(stderr,
                   "cannot make sure that only one copy runs: " + os::describe(claim.error()));
        return std::nullopt;
    }
    if (claim.value()) {
        return std::move(claim).value();
    }
    if (auto asked = os::ask_instance_to_show(IDENTIFIER, *folder); !asked) {
        write_line(stderr,
                   std::string(CORVESSA_APP_TITLE_TEXT) +
                       " is already running, but did not answer: " + os::describe(asked.error()));
        std::_Exit(EXIT_FAILURE);
    }
    write_line(stdout, std::string(CORVESSA_APP_TITLE_TEXT) +
                           " is already running; its window was brought to the front");
    std::_Exit(EXIT_SUCCESS);
}

void serve_show_requests(webshell::Window window, const webshell::AppHandle& app) {
    auto* claim = app.try_state<os::InstanceClaim>();
    if (claim == nullptr) {
        return;
    }
    try {
        // The handle keeps the claim, which is application state, alive with the thread.
        std::thread([claim, window = std::move(window), app]() {
            while (claim->wait_for_show_request()) {
                if (!window.present()) {
                    return;  // the window is gone: the app is ending
                }
            }
        }).detach();
    } catch (const std::system_error& error) {
        // The app runs on; later starts wait for an answer in vain and say so.
        write_line(stderr, std::string("cannot answer later starts: ") + error.what());
    }
}

}  // namespace corvessa
