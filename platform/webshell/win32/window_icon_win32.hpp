#pragma once

#include "handles_win32.hpp"
#include "os/result.hpp"
#include "webshell/config.hpp"

namespace webshell::win32 {

// An icon made from the icon's RGBA pixels (no image is decoded), with their alpha. Fails when
// the icon is empty or its byte count does not match its size, or when the system refuses.
os::Result<IconHandle> icon_from_pixels(const Icon& icon);

}  // namespace webshell::win32
