#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvessa::fuzz {

// How a web browser reads the scheme and host of an absolute URL, written independently of the
// shell's URL parser so that the two can be compared. It follows the browser's URL parsing
// rules as far as they decide the host: ASCII tab and newlines are dropped anywhere, leading and
// trailing controls and spaces are trimmed, http, https, ws, wss and ftp take any run of '/' or
// '\' before the authority and end it at '\' as well, the last '@' ends the user info, and a host
// of those schemes is percent-decoded, lower-cased and, when it ends in a number, read as an
// IPv4 address in any of its numeric spellings ("127.1", "0x7f.0.0.1") and written back in
// dotted-decimal form. One step is borrowed rather than rewritten: a host that is not ASCII
// after decoding goes through GLib's IDNA conversion, standing in for the browser's.
struct BrowserView {
    std::string scheme;               // lower case
    std::optional<std::string> host;  // absent when the URL has no authority
    // http, https, ws, wss, ftp or file: the host names a place on the network (or, for file, a
    // machine). Any other scheme's host is opaque text that the browser neither decodes nor
    // resolves.
    bool special = false;
};

// nullopt when the browser would not accept `text` as an absolute URL (so it cannot navigate to
// it), or when its host is one the browser refuses.
std::optional<BrowserView> browser_view(std::string_view text);

}  // namespace corvessa::fuzz
