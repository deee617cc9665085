#include "capture/snapshot.h"

#include <png.h>

#include <cstdio>

#include "capture/output_file.h"
#include "screen/palette.h"

namespace torvan {
namespace {

bool write_png(std::FILE* file, const Raster& raster) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
  return write_output_file(path, [&](std::FILE* file) { return write_png(file, raster); }, why);
}

}  // namespace torvan
