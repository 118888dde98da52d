#pragma once

#include <optional>
#include <string_view>

namespace fake_webview2 {

// The port of an address the stand-in reaches for real: plain HTTP on 127.0.0.1, the shell's
// backend (80 when the address names no port). None for any other address.
std::optional<unsigned short> loopback_port(std::wstring_view url);

// Whether something takes TCP connections on 127.0.0.1:`port` now. The connection is closed at
// once, with nothing sent on it. Any thread.
bool takes_connections(unsigned short port);

}  // namespace fake_webview2
