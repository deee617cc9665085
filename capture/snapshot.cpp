#include "capture/snapshot.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/output_file.h"
#include "screen/palette.h"

namespace torvan {
namespace {

// libpng would print its complaints on standard error beside our own
// message: the first is kept instead, as the reason of that one message.
extern "C" void keep_png_error(png_structp png, png_const_charp message) {
  auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
  if (reason->empty()) *reason = std::string("libpng: ") + message;
  png_longjmp(png, 1);
}

// Its warnings are about what it was given, which is always a valid image.
extern "C" void drop_png_warning(png_structp, png_const_charp) {}

bool write_png(std::FILE* file, int width, int height, const std::uint8_t* pixels, std::string& reason) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, keep_png_error, drop_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_snapshot_png(const Raster& raster, const std::string& path, std::string& why) {
  return write_indexed_png(screen_width, screen_height, raster.data(), path, why);
}

bool write_indexed_png(int width, int height, const std::uint8_t* pixels, const std::string& path, std::string& why) {
  return write_output_file(
      path, [&](std::FILE* file, std::string& reason) { return write_png(file, width, height, pixels, reason); }, why);
}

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
