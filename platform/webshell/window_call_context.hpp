#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "os/result.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell {

struct WindowState;

// The live application and one of its windows as page calls read them, on the UI thread while
// one call is answered. What the engines share; each engine adds the window's own facts.
class WindowCallContext : public CallContext {
  public:
    explicit WindowCallContext(const WindowState& window) : window_(window) {}

    AppFacts app() const override;
    std::vector<std::string> window_labels() const override;
    os::Result<std::filesystem::path> local_data_dir() const override;
    os::Result<std::filesystem::path> resource_dir() const override;
    os::Result<std::filesystem::path> current_dir() const override;

  protected:
    const WindowState& window_state() const noexcept { return window_; }

  private:
    const WindowState& window_;
};

}  // namespace webshell
