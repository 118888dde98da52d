#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logging/log.hpp"

namespace corvessa {

void exit_fatal(std::string_view message, std::source_location where) noexcept {
    // Where the user can read it: a windowed program's standard error goes nowhere.
    log(LogLevel::error, APP_TARGET, message, where);
    std::string line(message);
    line += '\n';
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace corvessa
