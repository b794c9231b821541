// Which OpenGL renderers draw on the processor, by the names their drivers
// report: the window is drawn in software only on those.
#include "platform/window_renderer.h"

#include <gtest/gtest.h>

namespace {

using ventalora::platform::is_software_opengl;

TEST(WindowRenderer, TellsProcessorDriversFromGraphicsDrivers) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"swrast", true},
      {"Mesa X11 Software Rasterizer", true},
      {"GDI Generic", true},
      // Hardware drivers built with LLVM name it too, later on.
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"virgl (Mesa)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_opengl(c.renderer), c.software) << c.renderer;
}

}  // namespace
