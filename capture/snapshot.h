#pragma once

#include <cstdint>
#include <string>

#include "capture/output_file.h"
#include "capture/zlib_stream.h"
#include "screen/screen_device.h"

namespace torvan {

// Writes the raster as a 640 x 480 palette PNG in the VGA colours, through
// the output file rules. False on any failure, with the reason in `why`.
// The packing is zlib's (capture/zlib_stream.h): another than the default
// gives the same pixels in other bytes.
bool write_snapshot_png(const Raster& raster, const std::string& path, std::string& why, Packing packing = {},
                        Durability durability = Durability::on_disk);

// Any picture of palette indices (row after row, `width` a row) as a palette
// PNG in the VGA colours, through the output file rules; `threads` share
// the deflating of a large one (capture/png_image.h).
bool write_indexed_png(int width, int height, const std::uint8_t* pixels, const std::string& path, std::string& why,
                       Packing packing = {}, int threads = 1, Durability durability = Durability::on_disk);

// Reads back a 640 x 480 picture in the VGA colours, as write_snapshot_png
// wrote it. False, with the reason, for anything else.
bool read_snapshot_png(const std::string& path, Raster& raster, std::string& why);

}  // namespace torvan
