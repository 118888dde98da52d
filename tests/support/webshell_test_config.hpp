#pragma once

// The configuration of the test application that the webshell's tests run: its identity, its
// package and the names of its app origin.

#include "webshell/config.hpp"

namespace webshell::testing {

inline Config test_config() {
    Config config;
    config.identity.version = "1.2.3";
    config.identity.identifier = "org.example.shelltest";
    config.package.name = "shelltest";
    config.package.version = SemVer{1, 2, 3, {}, {}};
    config.page_names = PageNames{"corvessa", "corvessa"};
    return config;
}

}  // namespace webshell::testing
