// What the sweep's pictures draw with: a picture of palette indices, its
// colours by name, text in the console font, and the shares' titles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "screen/font.h"
#include "sweep/sweep_pictures.h"

namespace torvan::picture {

inline constexpr std::uint8_t black = 0;
inline constexpr std::uint8_t grey = 7;
inline constexpr std::uint8_t dark_grey = 8;
inline constexpr std::uint8_t white = 15;

// Drawing on a canvas from several threads at once is safe where each draws
// on pixels of its own.
class Canvas {
 public:
  // All black, or with `unwritten` left for the drawer to clear.
  Canvas(int width, int height, bool unwritten = false) {
    picture_.width = width;
    picture_.height = height;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (unwritten) {
      picture_.pixels.resize(size);
    } else {
      picture_.pixels.assign(size, black);
    }
  }
  int width() const { return picture_.width; }
  int height() const { return picture_.height; }
  void put(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    picture_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
                    static_cast<std::size_t>(x)] = colour;
  }
  // The part of the rectangle within the picture, a row at a time.
  void fill(int x, int y, int w, int h, std::uint8_t colour) {
    const int left = std::max(x, 0), right = std::min(x + w, picture_.width);
    if (left >= right) return;
    for (int j = std::max(y, 0); j < std::min(y + h, picture_.height); ++j) {
      std::fill_n(&picture_.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(picture_.width) +
                                   static_cast<std::size_t>(left)],
                  right - left, colour);
    }
  }
  // A w x h picture's pixels (row after row) put with its corner at x, y, a
  // row at a time where it fits; what falls outside is left out.
  void copy(int x, int y, int w, int h, const std::uint8_t* pixels) {
    for (int j = 0; j < h; ++j) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(j) * static_cast<std::size_t>(w);
      if (x >= 0 && y + j >= 0 && x + w <= picture_.width && y + j < picture_.height) {
        std::copy_n(row, w, &picture_.pixels[static_cast<std::size_t>(y + j) * static_cast<std::size_t>(picture_.width) +
                                             static_cast<std::size_t>(x)]);
        continue;
      }
      for (int i = 0; i < w; ++i) put(x + i, y + j, row[i]);
    }
  }
  void frame(int x, int y, int w, int h, std::uint8_t colour) {
    fill(x, y, w, 1, colour);
    fill(x, y + h - 1, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(x + w - 1, y, 1, h, colour);
  }
  // Text in the console font, the glyphs' background left as it is.
  void text(const Font& font, int x, int y, const std::string& s, std::uint8_t colour) {
    for (unsigned char c : s) {
      const auto& glyph = font.glyphs[c];
      for (int row = 0; row < glyph_height; ++row) {
        for (int col = 0; col < glyph_width; ++col) {
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0) put(x + col, y + row, colour);
        }
      }
      x += glyph_width;
    }
  }
  void centred(const Font& font, int centre_x, int y, const std::string& s, std::uint8_t colour) {
    text(font, centre_x - static_cast<int>(s.size()) * glyph_width / 2, y, s, colour);
  }
  IndexedPicture take() { return std::move(picture_); }

 private:
  IndexedPicture picture_;
};

inline int text_width(const std::string& s) { return static_cast<int>(s.size()) * glyph_width; }

inline std::string percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
  return text;
}

inline std::string share_title(const std::string& share) {
  if (share == "bound") return "bound to the target";
  if (share == "captured") return "captured by the intruder";
  if (share == "pair") return "bound to the pair";
  return "escaping";
}

}  // namespace torvan::picture
