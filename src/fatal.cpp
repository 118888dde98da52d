#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvessa {

void exit_fatal(std::string_view message) noexcept {
    std::string line(message);
    line += '\n';
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace corvessa
