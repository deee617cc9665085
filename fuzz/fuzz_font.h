// A font for targets that draw: any glyphs will do, so a made-up one keeps
// the targets free of the system's font file.
#pragma once

#include "screen/font.h"

namespace torvan::fuzz {

inline const Font& font() {
  static const Font made_up = [] {
    Font f;
    for (int g = 0; g < 256; ++g) {
      for (int row = 0; row < glyph_height; ++row) {
        f.glyphs[static_cast<std::size_t>(g)][static_cast<std::size_t>(row)] =
            static_cast<std::uint8_t>(g * 7 + row * 13);
      }
    }
    return f;
  }();
  return made_up;
}

}  // namespace torvan::fuzz
