#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace corvessa::fuzz {

// A property of the code under test. A broken one is a finding: it is printed with the input's
// view that broke it and the process aborts, so that libFuzzer saves the input as a crash.
inline void require(bool holds, std::string_view property, std::string_view detail = {},
                    std::source_location where = std::source_location::current()) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "%s:%u: property broken: %.*s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(property.size()),
                 property.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "  input: \"%.*s\"\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

}  // namespace corvessa::fuzz
