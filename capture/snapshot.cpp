/*
 * Encodes palette pixels as a PNG in memory and writes it through write_output_file, with the
 * screen's raster as the fixed-size case.
 */
#include "capture/snapshot.h"

#include <cstdio>
#include <vector>

#include "capture/output_file.h"
#include "capture/png_image.h"

namespace torvan {

bool write_snapshot_png(const Raster& raster, const std::string& path, std::string& why, Packing packing,
                        Durability durability) {
  return write_indexed_png(screen_width, screen_height, raster.data(), path, why, packing, 1, durability);
}

bool write_indexed_png(int width, int height, const std::uint8_t* pixels, const std::string& path, std::string& why,
                       Packing packing, int threads, Durability durability) {
  // The encoding runs inside the callback, after the file has been opened, so a path that cannot
  // be opened costs no compression.
  return write_output_file(
      path,
      [&](std::FILE* file, std::string& reason) {
        const std::vector<std::uint8_t> png = indexed_png(width, height, pixels, packing, threads);
        if (png.empty()) {
          reason = "the picture could not be compressed";
          return false;
        }
        // A short write gives no reason of its own; write_output_file then takes the system's.
        return std::fwrite(png.data(), 1, png.size(), file) == png.size();
      },
      why, durability);
}

}  // namespace torvan
