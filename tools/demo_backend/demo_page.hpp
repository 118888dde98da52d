#pragma once

#include <chrono>
#include <string>

namespace demo {

// What the home page shows about the running demo backend.
struct PageFacts {
    std::chrono::seconds uptime{0};
    long pid = 0;
    unsigned long long requests = 0;
    int health_status = 200;
};

// The HTML of GET /: a small self-contained page (no external resources).
std::string render_home_page(const PageFacts& facts);

// The HTML of GET / under CORVESSA_DEMO_PAGE_CALLS=1: a page that calls into the shell that shows
// it, as any page could, and posts one line per call and what came of it to /api/page-calls.
std::string render_page_calls_page();

}  // namespace demo
