// A build without SDL (for a machine that is only tested headless): there is
// no window to open, and the program says so and points to --headless.
#include "frontend/window/window_device.h"

namespace torvan {

std::unique_ptr<WindowDevice> WindowDevice::open(const WindowOptions&, std::string& why_not) {
  why_not = "this build of TORVAN has no window";
  return nullptr;
}

}  // namespace torvan
