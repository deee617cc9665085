#pragma once

#include <string>

#include "screen/screen_device.h"

namespace torvan {

// Writes the raster as a 640 x 480 palette PNG in the VGA colours. False on
// any failure to write, with nothing left half-written under the name.
bool write_snapshot_png(const Raster& raster, const std::string& path);

}  // namespace torvan
