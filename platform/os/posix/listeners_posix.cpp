#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "os/listeners.hpp"
#include "os/result.hpp"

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

// The process that holds the socket `inode` among its descriptors, if one can be seen: another
// user's descriptors cannot be read.
std::optional<long> holder_of(unsigned long inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code fd_error;
        for (const auto& fd :
             std::filesystem::directory_iterator(process.path() / "fd", fd_error)) {
            std::error_code link_error;
            const auto target = std::filesystem::read_symlink(fd.path(), link_error);
            if (!link_error && target.native() == wanted) {
                return std::stol(name);
            }
        }
    }
    return std::nullopt;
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
    std::vector<Listener> listeners;
    for (const auto* inodes : {&v4.value(), &v6.value()}) {
        for (const unsigned long inode : *inodes) {
            listeners.push_back({holder_of(inode)});
        }
    }
    return listeners;
}

}  // namespace os
