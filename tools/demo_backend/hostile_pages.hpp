#pragma once

#include <string>

namespace demo {

// Pages that try, as a hostile or broken backend page could, what the shell must not let a page
// do. Each reports what came of its tries as lines posted to /api/page-calls, ending with "done".

// GET / under CORVESSA_DEMO_DOWNLOADS=1: makes the window fetch an attachment (/dl, named
// "thesis.odt"), content it cannot show (/dl-binary) in a frame, and a link with a download
// attribute ("notes.txt"); then waits two seconds, long enough for a download to be written.
std::string render_downloads_page();

// GET / under CORVESSA_DEMO_FRAMES=1: embeds a srcdoc frame, a data: frame and a frame from
// another host (http://localhost:8000/frame); each posts its origin to the page, which reports it
// ("frame srcdoc null", ...). Then it tries the shell's page-call channel from the frame of the
// other host and reports that too.
std::string render_frames_page();

// GET / under CORVESSA_DEMO_LEAVE=<tries>: beside a sandboxed srcdoc frame, tries to take the
// window away from the page, one try after another. `tries` holds them separated by spaces, each a
// way and a target joined by a colon: "script:<address>" sets the page's address, "link:<address>"
// clicks a link to it, "form:<address>" submits a form to it, "history:back" and "history:go-1"
// step back through the history; the address "blob" is a blob: URL the page makes. The page posts
// "page loaded" first, then, a second after each try, "still here after <try> at <its address>",
// and "done" last: a try that took the window away ends the reports.
std::string render_leave_page(const std::string& tries);

// GET /frame: the page of the other host's frame, which says where it is and, when asked, calls
// the shell.
std::string render_frame_page();

}  // namespace demo
