/*
 * Starts weston as a child process whose environment points at the given runtime folder, then
 * polls until the socket file appears there. Since process_ is a member, a constructor that throws
 * after the spawn still destroys it, which kills and reaps weston.
 */
#include "harness/weston_server.hpp"

#include <chrono>
#include <optional>
#include <stdexcept>

#include "harness/wait.hpp"

namespace corvessa::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* SOCKET_NAME = "wayland-corvessa-test";
// Only keeps a broken start from hanging; weston comes up in well under a second.
constexpr auto START_TIMEOUT = std::chrono::milliseconds(30s);
constexpr auto START_POLL_INTERVAL = std::chrono::milliseconds(50ms);

}  // namespace

bool WestonServer::available() {
    return find_program("weston").has_value();
}

WestonServer::WestonServer(const std::filesystem::path& runtime_dir) : socket_(SOCKET_NAME) {
    std::filesystem::create_directories(runtime_dir);
    // The XDG rules want this folder open to its owner alone; the call replaces the permission
    // bits, also on a folder that already existed.
    std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
    SpawnOptions options;
    // --idle-time=0: the output never blanks while a test waits.
    options.argv = {"weston", "--backend=headless-backend.so", "--use-pixman",
                    "--socket=" + socket_, "--idle-time=0"};
    options.env = current_environment();
    set_env(options.env, "XDG_RUNTIME_DIR", runtime_dir.string());
    // Keeps the surrounding desktop session's displays out of weston's environment.
    set_env(options.env, "WAYLAND_DISPLAY", std::nullopt);
    set_env(options.env, "DISPLAY", std::nullopt);
    process_.emplace(options);
    const auto socket_file = runtime_dir / socket_;
    if (!wait_until([&] { return std::filesystem::exists(socket_file); }, START_TIMEOUT,
                    START_POLL_INTERVAL)) {
        throw std::runtime_error("weston did not open its socket: " +
                                 process_->output(Stream::err));
    }
}

}  // namespace corvessa::e2e
