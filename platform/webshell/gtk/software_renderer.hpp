#pragma once

#include <string_view>

namespace webshell::gtk {

// Whether a GL renderer string names a renderer that draws on the CPU: Mesa's llvmpipe,
// softpipe and swrast ("Software Rasterizer"), or SwiftShader. Those are what a display without
// a usable GPU offers (Xvfb, most virtual machines, remote desktops); compositing web content
// through them costs more CPU time and memory than drawing it without GL. An empty or unknown
// string is a GPU: acceleration is only ever given up on a positive answer.
bool is_software_renderer(std::string_view renderer) noexcept;

}  // namespace webshell::gtk
