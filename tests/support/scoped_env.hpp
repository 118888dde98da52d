#pragma once

// Environment variables of the test process, set for a test and restored after it.

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

// Sets an environment variable of this process, or removes it with nullopt.
inline void set_env(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name, value ? value->c_str() : "");  // an empty value removes the variable
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// Sets (or, with nullopt, removes) an environment variable and restores its earlier value, or
// its absence, when destroyed.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set_env(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set_env(name_, old_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace test_support
