#include "screen/font_file.h"

#include <zlib.h>

#include <array>
#include <vector>

namespace torvan {

std::optional<Font> read_font_file(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 4096> chunk{};
  constexpr std::size_t size_limit = 1 << 20;  // a console font is a few kilobytes
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0 && bytes.size() < size_limit) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  const bool read_failed = got < 0;
  gzclose(file);
  if (read_failed) return std::nullopt;
  return parse_psf_font(bytes);
}

}  // namespace torvan
