#include "screen/font_file.h"

#include <zlib.h>

#include <array>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "base/wide_path.h"
#endif

namespace torvan {

#ifdef _WIN32
// The zip carries the font beside the program, wherever it was unpacked.
std::string program_font_path() { return program_folder() + "\\" + utf8_path(font_file_name); }
#else
std::string program_font_path() { return default_font_path; }
#endif

std::optional<Font> read_font_file(const std::string& path) {
#ifdef _WIN32
  gzFile file = gzopen_w(wide_path(path).c_str(), "rb");
#else
  gzFile file = gzopen(path.c_str(), "rb");
#endif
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
