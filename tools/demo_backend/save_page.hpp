#pragma once

#include <string>

namespace demo {

// GET / under CORVESSA_DEMO_SAVE=1: a page that offers files for download when it is told to, so
// that whoever drives the shell chooses the moment. Every 200 ms it asks GET /api/next-download
// for the next one: "go <address>" sends the window to the address, "link <address> <name>"
// clicks a link to it with the download attribute <name>, "frame <address>" embeds a frame of the
// address, "repeat <address> <ms>" clicks a link to it every <ms> milliseconds until "stop"; an
// empty answer means none. It posts
// "starting <what it was told>" to /api/page-calls before each.
std::string render_save_page();

}  // namespace demo
