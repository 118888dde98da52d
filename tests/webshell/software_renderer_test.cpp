// Which GL renderers draw on the CPU, by the names they report.
#include "webshell/gtk/software_renderer.hpp"

#include <gtest/gtest.h>

namespace webshell::gtk {
namespace {

struct Case {
    const char* renderer;
    bool software;
};

TEST(SoftwareRenderer, NamesOnlyTheRenderersThatDrawOnTheCpu) {
    const Case cases[] = {
        // Mesa's software renderers, as its GL libraries name them.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"llvmpipe (LLVM 19.1.7, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"swrast", true},
        {"kms_swrast", true},
        {"Mesa Offscreen (LLVMPIPE)", true},
        {"SwiftShader Device (LLVM 10.0.0)", true},
        // GPUs, paravirtual GPUs that draw on the host's GPU, and what cannot be told.
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (ANGLE (Intel, Mesa Intel(R) Xe Graphics (TGL GT2), OpenGL 4.6))", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
    }
}

}  // namespace
}  // namespace webshell::gtk
