/*
 * Reads text off the screen by gathering the non-zero pixels of an 8 by 16 cell into a bitmap and
 * searching the font for an equal one. Rows and columns count from 1.
 */
#include "tests/support/screen_reader.h"

#include <stdexcept>

#include "screen/font_file.h"

namespace torvan::testing {

const Font& console_font() {
  // Runs on first use; if it throws, the next call tries again.
  static const Font font = [] {
    const std::optional<Font> loaded = read_font_file(default_font_path);
    if (!loaded) throw std::runtime_error("the console font is missing");
    return *loaded;
  }();
  return font;
}

char cell_character(const DisplaySurface& screen, int row, int column, int* colour) {
  std::array<std::uint8_t, glyph_height> bits{};
  int seen = 0;
  bool mixed = false;
  for (int y = 0; y < glyph_height; ++y) {
    for (int x = 0; x < glyph_width; ++x) {
      const int p = screen.pixel(8 * (column - 1) + x, 16 * (row - 1) + y);
      if (p == 0) continue;
      // The leftmost pixel is the high bit: pixels 0 and 3 set give 0x90.
      bits[y] |= static_cast<std::uint8_t>(0x80 >> x);
      if (seen != 0 && seen != p) mixed = true;
      seen = p;
    }
  }
  if (colour != nullptr) *colour = seen;
  // Two colours in one cell give '?' even where the shape is a glyph.
  if (mixed) return '?';
  if (seen == 0) return ' ';
  const Font& font = screen.font();
  // Equal glyphs read as the lowest code, and code 0 is not tried.
  for (int code = 1; code < 256; ++code) {
    if (font.glyphs[code] == bits) return static_cast<char>(code);
  }
  return '?';
}

std::string row_text(const DisplaySurface& screen, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += cell_character(screen, row, column);
  return text;
}

bool row_blank(const DisplaySurface& screen, int row) {
  for (int y = 16 * (row - 1); y < 16 * row; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      if (screen.pixel(x, y) != 0) return false;
    }
  }
  return true;
}

}  // namespace torvan::testing
