// The browser's build has no zlib: its font is decompressed when the page is
// built, so here a font file is read as it is.
#include <fstream>
#include <iterator>
#include <vector>

#include "screen/font_file.h"

namespace torvan {

std::optional<Font> read_font_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_psf_font(bytes);
}

}  // namespace torvan
