#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace torvan {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;

// 256 glyphs of 8 x 16 pixels in code-page-437 order; bit 7 of a row byte is
// the leftmost pixel.
struct Font {
  std::array<std::array<std::uint8_t, glyph_height>, 256> glyphs{};
};

// Reads an 8 x 16 PSF1 font (256 or 512 glyphs). Where the font carries a
// Unicode table, each code-page-437 byte takes the glyph that table assigns to
// its character; otherwise glyph order is taken as code-page-437 order.
std::optional<Font> parse_psf_font(std::span<const std::uint8_t> bytes);

}  // namespace torvan
