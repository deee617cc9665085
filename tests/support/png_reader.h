#pragma once

#include <optional>
#include <string>

#include "screen/screen_device.h"

namespace torvan::testing {

// A 640 x 480 PNG read back as palette indices of the VGA colours, by way of
// its RGB colours, so that a file is checked for what a viewer shows.
// Nothing when the file is no such PNG or has a colour outside the palette.
std::optional<Raster> read_vga_png(const std::string& path);

}  // namespace torvan::testing
