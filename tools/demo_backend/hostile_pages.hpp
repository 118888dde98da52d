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

// GET /frame: the page of the other host's frame, which says where it is and, when asked, calls
// the shell.
std::string render_frame_page();

}  // namespace demo
