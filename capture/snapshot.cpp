#include "capture/snapshot.h"

#include <png.h>

#include <cstdio>
#include <string>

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

bool write_png(std::FILE* file, const Raster& raster, std::string& reason) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, keep_png_error, drop_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  for (int y = 0; y < screen_height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&raster[static_cast<std::size_t>(y) * screen_width]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_snapshot_png(const Raster& raster, const std::string& path, std::string& why) {
  return write_output_file(
      path, [&](std::FILE* file, std::string& reason) { return write_png(file, raster, reason); }, why);
}

}  // namespace torvan
