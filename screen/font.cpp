/*
 * Checks a PSF1 header and the size of its bitmaps, gathers the optional Unicode table as pairs of
 * character and glyph index, then looks up each code-page-437 byte's character among them. A byte
 * whose character the table lacks keeps the glyph of its own number.
 */
#include "screen/font.h"

#include <vector>

#include "base/code_page_437.h"

namespace torvan {

std::optional<Font> parse_psf_font(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t mode_512 = 0x01;
  constexpr std::uint8_t mode_table = 0x02 | 0x04;
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) return std::nullopt;
  const std::uint8_t mode = bytes[2];
  const std::size_t char_size = bytes[3];
  if (char_size != glyph_height) return std::nullopt;
  const std::size_t glyph_count = (mode & mode_512) ? 512 : 256;
  const std::size_t table_start = 4 + glyph_count * char_size;
  if (bytes.size() < table_start) return std::nullopt;

  // Which glyph each Unicode character of the font's table is drawn with.
  std::vector<std::pair<char32_t, std::size_t>> table;
  if (mode & mode_table) {
    std::size_t glyph = 0;
    bool in_sequence = false;
    // Entries are 16-bit words, low byte first. Stopping at glyph_count keeps the stored indices
    // inside the bitmaps checked above; a lone last byte is ignored.
    for (std::size_t at = table_start; at + 1 < bytes.size() && glyph < glyph_count; at += 2) {
      const char32_t entry = bytes[at] | (bytes[at + 1] << 8);
      if (entry == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (entry == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        table.emplace_back(entry, glyph);
      }
    }
  }

  Font font;
  for (std::size_t code = 0; code < 256; ++code) {
    std::size_t glyph = code;
    const char32_t wanted = cp437_to_unicode(static_cast<std::uint8_t>(code));
    bool found_own = false;
    std::optional<std::size_t> found;
    // Several glyphs may list one character: the glyph at the byte's own index wins, else the
    // first one listed.
    for (const auto& [character, index] : table) {
      if (character != wanted) continue;
      if (index == code) found_own = true;
      if (!found) found = index;
    }
    if (!found_own && found) glyph = *found;
    for (int row = 0; row < glyph_height; ++row) {
      font.glyphs[code][row] = bytes[4 + glyph * char_size + row];
    }
  }
  return font;
}

}  // namespace torvan
