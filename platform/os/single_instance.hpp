#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "os/result.hpp"

namespace os {

// The claim of one process to be the only running copy of a program for this user: on POSIX an
// exclusive lock (flock) on a file and a Unix socket beside it, in a folder of the caller's; on
// Windows a named mutex in the session's namespace (Local\<name>) and a named event beside it.
// The system drops the claim when the holder ends, however it ends, so a killed or crashed copy
// never blocks the next start. Move-only; held for the life of the process.
class InstanceClaim {
  public:
    InstanceClaim(InstanceClaim&&) noexcept;
    InstanceClaim& operator=(InstanceClaim&&) noexcept;
    ~InstanceClaim();

    // Blocks until another start of the program asks this copy to show itself (true), or until the
    // channel fails for good (false, and every later call fails at once). One thread at a time.
    bool wait_for_show_request();

    struct Parts;
    explicit InstanceClaim(std::unique_ptr<Parts> parts) noexcept;

  private:
    std::unique_ptr<Parts> parts_;
};

// Claims `name` for this user. `folder` is where the POSIX lock and socket live (created when
// missing, for this user only); Windows ignores it. Returns nothing when another process holds
// the claim.
Result<std::optional<InstanceClaim>> claim_instance(const std::string& name,
                                                    const std::filesystem::path& folder);

// Asks the copy that holds the claim on `name` to show itself, and lets it take the foreground
// (on Windows, AllowSetForegroundWindow). Retries for a few seconds while that copy is still
// starting and has not yet opened its end of the channel.
Result<void> ask_instance_to_show(const std::string& name, const std::filesystem::path& folder);

// The folder for this user's runtime files that the system provides: $XDG_RUNTIME_DIR on POSIX
// when set to an absolute path, nothing otherwise (and always nothing on Windows).
std::optional<std::filesystem::path> user_runtime_dir();

}  // namespace os
