#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>  // after windows.h, which it needs

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "os/listeners.hpp"
#include "os/result.hpp"

namespace os {

namespace {

using Ipv4 = std::array<unsigned char, 4>;
using Ipv6 = std::array<unsigned char, 16>;

// The addresses, in network byte order, whose listeners answer a connection to 127.0.0.1.
constexpr std::array<Ipv4, 2> SERVING_IPV4{{{127, 0, 0, 1}, {0, 0, 0, 0}}};
constexpr std::array<Ipv6, 2> SERVING_IPV6{{
    {},                                                        // [::]
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1},  // [::ffff:127.0.0.1]
}};

// The tables keep a port in network byte order in the low 16 bits of a DWORD.
std::uint16_t port_of(DWORD table_port) {
    const auto big_endian = static_cast<std::uint16_t>(table_port & 0xffff);
    return static_cast<std::uint16_t>((big_endian >> 8) | ((big_endian & 0xff) << 8));
}

// An owner of 0 is the system's way of saying it does not know.
std::optional<long> owner_of(DWORD pid) {
    if (pid == 0) {
        return std::nullopt;
    }
    return static_cast<long>(pid);
}

// The listening sockets of one address family with their owners, as the system's table holds
// them; asked again while the table grows between the call that sizes it and the one that reads.
template <class Table>
Result<std::vector<DWORD>> read_table(ULONG family) {
    DWORD bytes = sizeof(Table);
    for (;;) {
        // Whole DWORDs, so that the rows are aligned as the system writes them.
        std::vector<DWORD> buffer((bytes + sizeof(DWORD) - 1) / sizeof(DWORD));
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
        const DWORD result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) {
            return buffer;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            return error_from_code(static_cast<int>(result));
        }
        bytes = size;
    }
}

template <class Table, class Address, std::size_t N>
Result<void> add_listeners(ULONG family, std::uint16_t port, const std::array<Address, N>& serving,
                           std::vector<Listener>& found) {
    auto buffer = read_table<Table>(family);
    if (!buffer) {
        return buffer.error();
    }
    const auto* table = reinterpret_cast<const Table*>(buffer.value().data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        if (port_of(row.dwLocalPort) != port) {
            continue;
        }
        Address address{};
        if constexpr (sizeof(Address) == 4) {
            std::memcpy(address.data(), &row.dwLocalAddr, address.size());
        } else {
            std::memcpy(address.data(), row.ucLocalAddr, address.size());
        }
        if (std::find(serving.begin(), serving.end(), address) != serving.end()) {
            found.push_back(Listener{owner_of(row.dwOwningPid)});
        }
    }
    return {};
}

}  // namespace

Result<std::vector<Listener>> loopback_listeners(std::uint16_t port) {
    std::vector<Listener> found;
    if (auto added = add_listeners<MIB_TCPTABLE_OWNER_PID>(AF_INET, port, SERVING_IPV4, found);
        !added) {
        return added.error();
    }
    if (auto added = add_listeners<MIB_TCP6TABLE_OWNER_PID>(AF_INET6, port, SERVING_IPV6, found);
        !added) {
        // A system without IPv6 has no table of it, and no listener there.
        if (added.error().code != ERROR_NOT_SUPPORTED) {
            return added.error();
        }
    }
    return found;
}

}  // namespace os
