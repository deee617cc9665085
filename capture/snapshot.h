#pragma once

#include <string>

#include "screen/screen_device.h"

namespace torvan {

// Writes the raster as a 640 x 480 palette PNG in the VGA colours, through
// the output file rules. False on any failure, with the reason in `why`.
bool write_snapshot_png(const Raster& raster, const std::string& path, std::string& why);

}  // namespace torvan
