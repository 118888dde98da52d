#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "os/listeners.hpp"
#include "os/result.hpp"
#include "process_ids_posix.hpp"

namespace os {
namespace {

// The state /proc/net/tcp writes for a listening socket (TCP_LISTEN).
constexpr std::string_view LISTEN_STATE = "0A";

// Local addresses, as /proc/net/tcp{,6} write them (the address's 32-bit words in host order,
// in hexadecimal), that serve 127.0.0.1.
const std::set<std::string, std::less<>> LOOPBACK_SERVING_ADDRESSES{
    "0100007F",                          // 127.0.0.1
    "00000000",                          // 0.0.0.0
    "00000000000000000000000000000000",  // [::]
    "0000000000000000FFFF00000100007F",  // [::ffff:127.0.0.1]
};

// The socket inodes of one table that listen on `port` at an address serving 127.0.0.1. A table
// that cannot be opened is an error, except tcp6 on a system without IPv6.
Result<std::vector<unsigned long>> listening_inodes(const char* table, std::uint16_t port,
                                                    bool optional) {
    std::ifstream file(table);
    if (!file) {
        if (optional) {
            return std::vector<unsigned long>{};
        }
        return Failure{std::string("cannot read ") + table};
    }
    std::vector<unsigned long> inodes;
    std::string line;
    std::getline(file, line);  // the heading
    while (std::getline(file, line)) {
        // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout
        // inode ..."
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const auto colon = local.find(':');
        if (colon == std::string::npos || state != LISTEN_STATE) {
            continue;
        }
        const std::string address = local.substr(0, colon);
        unsigned long local_port = 0;
        try {
            local_port = std::stoul(local.substr(colon + 1), nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        if (local_port == port && LOOPBACK_SERVING_ADDRESSES.contains(address)) {
            inodes.push_back(inode);
        }
    }
    return inodes;
}

// The processes that hold the sockets `inodes` among their descriptors, in one look through
// /proc, as far as they can be seen: another user's descriptors cannot be read.
std::map<unsigned long, long> holders_of(const std::vector<unsigned long>& inodes) {
    std::map<unsigned long, long> holders;
    if (inodes.empty()) {
        return holders;
    }
    std::map<std::string, unsigned long> wanted;
    for (const unsigned long inode : inodes) {
        wanted.emplace("socket:[" + std::to_string(inode) + "]", inode);
    }
    for (const long pid : posix::listed_process_ids()) {
        std::error_code fd_error;
        const auto fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
        for (const auto& fd : std::filesystem::directory_iterator(fds, fd_error)) {
            std::error_code link_error;
            const auto target = std::filesystem::read_symlink(fd.path(), link_error);
            if (const auto found = wanted.find(target.native());
                !link_error && found != wanted.end()) {
                holders.emplace(found->second, pid);
                if (holders.size() == wanted.size()) {
                    return holders;
                }
            }
        }
    }
    return holders;
}

}  // namespace

Result<std::vector<Listener>> loopback_listeners(std::uint16_t port) {
    // /proc/net is the calling process's own network namespace.
    auto v4 = listening_inodes("/proc/net/tcp", port, false);
    if (!v4) {
        return v4.error();
    }
    auto v6 = listening_inodes("/proc/net/tcp6", port, true);
    if (!v6) {
        return v6.error();
    }
    std::vector<unsigned long> inodes = std::move(v4).value();
    inodes.insert(inodes.end(), v6.value().begin(), v6.value().end());
    const auto holders = holders_of(inodes);
    std::vector<Listener> listeners;
    for (const unsigned long inode : inodes) {
        const auto holder = holders.find(inode);
        listeners.push_back(
            {holder != holders.end() ? std::optional<long>(holder->second) : std::nullopt});
    }
    return listeners;
}

}  // namespace os
