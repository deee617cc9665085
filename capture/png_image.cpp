#include "capture/png_image.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "capture/zlib_stream.h"
#include "screen/palette.h"

namespace torvan {
namespace {

constexpr std::size_t idat_chunk_size = 8192;  // libpng's compression buffer: one IDAT each time it fills

std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

class Chunks {
 public:
  explicit Chunks(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::string_view type, const std::uint8_t* data, std::size_t size) {
    word(static_cast<std::uint32_t>(size));
    const std::size_t crc_from = out_.size();
    out_.insert(out_.end(), type.begin(), type.end());
    out_.insert(out_.end(), data, data + size);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = crc_from; i < out_.size(); ++i) crc = table_[(crc ^ out_[i]) & 0xFF] ^ (crc >> 8);
    word(crc ^ 0xFFFFFFFFu);
  }

 private:
  void word(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
  }

  std::vector<std::uint8_t>& out_;
  std::array<std::uint32_t, 256> table_ = crc_table();
};

}  // namespace

std::vector<std::uint8_t> indexed_png(const Raster& raster) {
  // Each row is its filter byte (0, none) and its 640 indices.
  std::vector<std::uint8_t> rows;
  rows.reserve(static_cast<std::size_t>(screen_width + 1) * screen_height);
  for (int y = 0; y < screen_height; ++y) {
    rows.push_back(0);
    const auto row = raster.begin() + static_cast<std::ptrdiff_t>(y) * screen_width;
    rows.insert(rows.end(), row, row + screen_width);
  }
  const std::vector<std::uint8_t> stream = zlib_stream(rows.data(), rows.size());
  if (stream.empty()) return {};

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunks chunks(png);
  const std::uint8_t header[13] = {
      0, 0, screen_width >> 8, screen_width & 0xFF, 0, 0, screen_height >> 8, screen_height & 0xFF,
      8,  // bits per index
      3,  // colour type: palette
      0, 0, 0};  // deflate, adaptive filters, no interlace
  chunks.put("IHDR", header, sizeof header);
  std::uint8_t colours[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colours[i * 3] = vga_palette[i].r;
    colours[i * 3 + 1] = vga_palette[i].g;
    colours[i * 3 + 2] = vga_palette[i].b;
  }
  chunks.put("PLTE", colours, sizeof colours);
  for (std::size_t at = 0; at < stream.size(); at += idat_chunk_size) {
    chunks.put("IDAT", stream.data() + at, std::min(idat_chunk_size, stream.size() - at));
  }
  chunks.put("IEND", nullptr, 0);
  return png;
}

}  // namespace torvan
