// The font parser over any bytes: it refuses what is no 8 x 16 PSF1 font
// with all 256 glyphs, and a font it accepts with a Unicode table gives every
// glyph slot a glyph that is in the file.
#include <algorithm>
#include <cstdint>
#include <array>
#include <set>
#include <span>

#include "fuzz/fuzz_check.h"
#include "screen/font.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto font = parse_psf_font(bytes);
  if (!font) return 0;
  FUZZ_CHECK(size >= 4 + 256 * glyph_height);
  FUZZ_CHECK(data[0] == 0x36 && data[1] == 0x04);
  FUZZ_CHECK(data[3] == glyph_height);
  const std::size_t glyph_count = (data[2] & 1) ? 512 : 256;
  FUZZ_CHECK(size >= 4 + glyph_count * glyph_height);
  using Glyph = std::array<std::uint8_t, glyph_height>;
  std::set<Glyph> in_file;
  for (std::size_t g = 0; g < glyph_count; ++g) {
    Glyph glyph;
    std::copy_n(data + 4 + g * glyph_height, glyph_height, glyph.begin());
    in_file.insert(glyph);
  }
  const bool has_table = (data[2] & 0x06) != 0;
  for (std::size_t code = 0; code < 256; ++code) {
    const Glyph& glyph = font->glyphs[code];
    FUZZ_CHECK(in_file.count(glyph) == 1);
    if (!has_table) FUZZ_CHECK(std::equal(glyph.begin(), glyph.end(), data + 4 + code * glyph_height));
  }
  return 0;
}
