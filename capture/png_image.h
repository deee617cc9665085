// A picture of palette indices as an indexed PNG, byte for byte the file
// libpng makes of it with its defaults: the signature, IHDR (8-bit palette,
// or 4-bit where the packing asks for two indices a byte; no interlace),
// PLTE with the 16 VGA colours, the rows unfiltered in one zlib stream at
// zlib's default level (with the window libpng narrows for a small picture)
// cut into IDAT chunks of 8192 bytes (libpng's buffer), IEND.
// The zlib stream comes from zlib_stream (capture/zlib_stream.h), which each
// build supplies: zlib on the desktop, the page's port of it in a browser.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/zlib_stream.h"
#include "screen/screen_device.h"

namespace torvan {

// `pixels` holds `height` rows of `width` indices. Empty when the stream
// could not be made. A packing other than zlib's default (capture/zlib_stream.h)
// makes the same picture in other bytes; so do more threads than one, which
// share a large picture's deflating (zlib_stream_in_parts).
std::vector<std::uint8_t> indexed_png(int width, int height, const std::uint8_t* pixels, Packing packing = {},
                                      int threads = 1);

inline std::vector<std::uint8_t> indexed_png(const Raster& raster, Packing packing = {}) {
  return indexed_png(screen_width, screen_height, raster.data(), packing);
}

}  // namespace torvan
