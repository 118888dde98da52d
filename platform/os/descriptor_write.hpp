#pragma once

#include <string_view>

namespace os {

inline constexpr int STDOUT_DESCRIPTOR = 1;
inline constexpr int STDERR_DESCRIPTOR = 2;

// Writes all of `bytes` to the C runtime descriptor `fd`, looping over partial and interrupted
// writes. Returns false when the descriptor is missing (a windowed process without a console) or
// refused the bytes; the caller decides whether that matters. Bytes go out unchanged: no LF to
// CR LF translation on Windows.
bool write_to_descriptor(int fd, std::string_view bytes) noexcept;

// Makes a write to a pipe whose reader has gone fail (EPIPE) instead of ending the process, for
// the whole process. Nothing to do on Windows, where such a write simply fails.
void ignore_broken_pipes() noexcept;

}  // namespace os
