#include "loopback.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace fake_webview2 {

std::optional<unsigned short> loopback_port(std::wstring_view url) {
    constexpr std::wstring_view PREFIX = L"http://127.0.0.1";
    if (!url.starts_with(PREFIX)) {
        return std::nullopt;
    }
    std::wstring_view rest = url.substr(PREFIX.size());
    if (rest.empty() || rest.front() == L'/') {
        return 80;
    }
    if (rest.front() != L':') {
        return std::nullopt;  // another host that starts alike: 127.0.0.10
    }
    rest.remove_prefix(1);
    unsigned long port = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= L'0' && rest[digits] <= L'9'; ++digits) {
        port = port * 10 + static_cast<unsigned long>(rest[digits] - L'0');
        // Tested after each digit, so the next multiplication starts from 65535 at most and cannot
        // overflow: 70000 stops at its fifth digit.
        if (port > 65535) {
            return std::nullopt;
        }
    }
    // Refuses ":" without digits and "8080x", but takes "8080/page".
    if (digits == 0 || (digits < rest.size() && rest[digits] != L'/')) {
        return std::nullopt;
    }
    return static_cast<unsigned short>(port);
}

bool takes_connections(unsigned short port) {
    WSADATA data;
    // Winsock counts startups per process, so each successful one needs its own WSACleanup.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    bool connected = false;
    if (const SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connection != INVALID_SOCKET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected =
            connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        closesocket(connection);
    }
    WSACleanup();
    return connected;
}

}  // namespace fake_webview2
