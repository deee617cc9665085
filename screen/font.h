#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace torvan {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;

// 256 glyphs of 8 x 16 pixels in code-page-437 order; bit 7 of a row byte is
// the leftmost pixel.
struct Font {
  std::array<std::array<std::uint8_t, glyph_height>, 256> glyphs{};
};

// The platform's console font, loaded when the screen is set up.
inline constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";

// Reads an 8 x 16 PSF1 font (256 or 512 glyphs). Where the font carries a
// Unicode table, each code-page-437 byte takes the glyph that table assigns to
// its character; otherwise glyph order is taken as code-page-437 order.
std::optional<Font> parse_psf_font(std::span<const std::uint8_t> bytes);

// Reads a PSF1 font file, gzip-compressed or not. Nothing on failure.
std::optional<Font> read_font_file(const std::string& path);

}  // namespace torvan
