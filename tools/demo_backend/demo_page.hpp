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

}  // namespace demo
