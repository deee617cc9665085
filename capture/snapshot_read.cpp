// Reading a snapshot back, for the desktop's own use (a sweep's atlas of its
// cells' screens): through libpng, which the page's build has not.
#include <png.h>

#include <vector>

#include "capture/snapshot.h"
#include "screen/palette.h"

namespace torvan {

bool read_snapshot_png(const std::string& path, Raster& raster, std::string& why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    why = image.message;
    return false;
  }
  if (image.width != screen_width || image.height != screen_height) {
    png_image_free(&image);
    why = "not a 640 x 480 picture";
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    why = image.message;
    return false;
  }
  for (std::size_t k = 0; k < raster.size(); ++k) {
    const Rgb c{rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]};
    std::size_t index = 0;
    while (index < vga_palette.size() &&
           !(vga_palette[index].r == c.r && vga_palette[index].g == c.g && vga_palette[index].b == c.b)) {
      ++index;
    }
    if (index == vga_palette.size()) {
      why = "a colour outside the VGA palette";
      return false;
    }
    raster[k] = static_cast<std::uint8_t>(index);
  }
  return true;
}

}  // namespace torvan
