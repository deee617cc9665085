/*
 * Reads a PNG through libpng's simplified interface as RGB, then maps each pixel to the first of
 * 16 palette entries with exactly its colour.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <vector>

#include "screen/palette.h"

namespace torvan::testing {

std::optional<Raster> read_vga_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  if (image.width != screen_width || image.height != screen_height) {
    // png_image_finish_read releases the image itself; leaving before that call has to do it here.
    png_image_free(&image);
    return std::nullopt;
  }
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
  Raster raster{};
  for (std::size_t i = 0; i < raster.size(); ++i) {
    int found = -1;
    for (int c = 0; c < 16 && found < 0; ++c) {
      const Rgb v = vga_palette[static_cast<std::size_t>(c)];
      // Three bytes a pixel with unpadded rows: pixel 2 has its red at rgb[6].
      if (rgb[3 * i] == v.r && rgb[3 * i + 1] == v.g && rgb[3 * i + 2] == v.b) found = c;
    }
    if (found < 0) return std::nullopt;
    raster[i] = static_cast<std::uint8_t>(found);
  }
  return raster;
}

}  // namespace torvan::testing
