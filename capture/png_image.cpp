#include "capture/png_image.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/run_deflate.h"
#include "capture/zlib_stream.h"
#include "screen/palette.h"

namespace torvan {
namespace {

constexpr std::size_t idat_chunk_size = 8192;  // libpng's compression buffer: one IDAT each time it fills

// The PNG's CRC-32 eight bytes at a turn ("slicing by eight"): table k
// gives a byte's remainder k bytes further on, so eight lookups that do
// not wait on each other replace eight that do; an atlas's megabytes took
// longer to check than to lay out.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables crc_tables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  }
  return t;
}

const CrcTables& crc_table_set() {
  static const CrcTables tables = crc_tables();
  return tables;
}

std::uint32_t crc_update(std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
  const CrcTables& t = crc_table_set();
  for (; size >= 8; p += 8, size -= 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; ++p, --size) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

void put_word(std::uint8_t* at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// A chunk at `at`: its length, its type, its data and their check, 12 bytes
// more than the data.
void put_chunk(std::uint8_t* at, std::string_view type, const std::uint8_t* data, std::size_t size) {
  put_word(at, static_cast<std::uint32_t>(size));
  std::memcpy(at + 4, type.data(), 4);
  if (size > 0) std::memcpy(at + 8, data, size);
  put_word(at + 8 + size, crc_update(0xFFFFFFFFu, at + 4, size + 4) ^ 0xFFFFFFFFu);
}

class Chunks {
 public:
  explicit Chunks(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::string_view type, const std::uint8_t* data, std::size_t size) {
    const std::size_t at = out_.size();
    out_.resize(at + size + 12);
    put_chunk(out_.data() + at, type, data, size);
  }

  // The stream in IDAT chunks of idat_chunk_size bytes, the last shorter: a
  // large stream's by up to `threads` threads side by side, each copying and
  // checking a run of chunks (an atlas's megabyte took a millisecond and a
  // half on one thread, after the threads had deflated it).
  void put_stream(const std::vector<std::uint8_t>& stream, int threads) {
    const std::size_t count = (stream.size() + idat_chunk_size - 1) / idat_chunk_size;
    const std::size_t first = out_.size();
    out_.resize(first + stream.size() + 12 * count);
    const auto put_chunks = [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const std::size_t size = std::min(idat_chunk_size, stream.size() - k * idat_chunk_size);
        put_chunk(out_.data() + first + k * (idat_chunk_size + 12), "IDAT", stream.data() + k * idat_chunk_size, size);
      }
    };
    constexpr std::size_t least_chunks = 32;  // a quarter of a megabyte a thread
    const std::size_t bands = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count / least_chunks);
    if (bands <= 1) {
      put_chunks(0, count);
      return;
    }
    std::vector<std::thread> workers;
    for (std::size_t b = 0; b < bands; ++b) workers.emplace_back(put_chunks, count * b / bands, count * (b + 1) / bands);
    for (std::thread& worker : workers) worker.join();
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// libpng's window for a picture of `size` filtered bytes: the smallest, down
// to 2^9, that still holds the whole picture and zlib's lookahead (262 bytes).
int window_bits_for(std::size_t size) {
  int bits = 15;
  if (size <= 16384) {
    for (std::size_t half = std::size_t{1} << (bits - 1); size + 262 <= half; half >>= 1) --bits;
  }
  return bits;
}

// libpng then states in the stream's header the smallest window that holds
// a small picture, and mends the header's check bits.
void narrow_header_window(std::vector<std::uint8_t>& stream, std::size_t size) {
  if (size > 16384 || stream.size() < 2) return;
  unsigned method = stream[0];
  if ((method & 0x0F) != 8 || (method & 0xF0) > 0x70) return;
  unsigned info = method >> 4;
  unsigned half = 1U << (info + 7);
  if (size > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && size <= half);
  method = (info << 4) | 8;
  stream[0] = static_cast<std::uint8_t>(method);
  unsigned flags = stream[1] & 0xE0;
  flags += 0x1F - ((method << 8) + flags) % 0x1F;
  stream[1] = static_cast<std::uint8_t>(flags);
}

}  // namespace

std::vector<std::uint8_t> indexed_png(int width, int height, const std::uint8_t* pixels, Packing packing, int threads) {
  // Each row is its filter byte (0, none) and its indices, one a byte or
  // two (the first in the high half, a last odd one's partner 0). A large
  // picture's rows are laid out by the threads that deflate it, each a band
  // of them: one thread alone took longer over an atlas's than deflating it.
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const bool two = packing.two_to_a_byte;
  const std::size_t row_bytes = two ? (w + 1) / 2 : w;
  const std::size_t size = (row_bytes + 1) * h;
  const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size]);  // each byte written below
  const auto lay_out = [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* const row = rows.get() + y * (row_bytes + 1);
      const std::uint8_t* const from = pixels + y * w;
      row[0] = 0;
      if (!two) {
        std::copy(from, from + w, row + 1);
        continue;
      }
      std::size_t x = 0;
#ifdef __SSE2__
      // Thirty-two indices at a turn, as the eight below in 16-bit lanes,
      // the lanes' low bytes then packed: laid out eight at a turn, a sweep's
      // screen took a fifth of its packing over it.
      const __m128i low_halves = _mm_set1_epi8(0x0F), high_halves = _mm_set1_epi16(0x00F0);
      for (; x + 32 <= w; x += 32) {
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), low_halves);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x + 16)), low_halves);
        const __m128i pa = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(a, 4), high_halves), _mm_srli_epi16(a, 8));
        const __m128i pb = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(b, 4), high_halves), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 1 + x / 2), _mm_packus_epi16(pa, pb));
      }
#endif
      if constexpr (std::endian::native == std::endian::little) {
        // Eight indices at a turn: each pair's two halves are moved together
        // in its 16 bits, then the pairs' bytes closed up.
        for (; x + 8 <= w; x += 8) {
          std::uint64_t v;
          std::memcpy(&v, from + x, sizeof v);
          v &= 0x0F0F0F0F0F0F0F0Fu;
          v = (v << 4 & 0x00F000F000F000F0u) | (v >> 8 & 0x000F000F000F000Fu);
          v = (v | v >> 8) & 0x0000FFFF0000FFFFu;
          v = (v | v >> 16) & 0x00000000FFFFFFFFu;
          const auto four = static_cast<std::uint32_t>(v);
          std::memcpy(row + 1 + x / 2, &four, sizeof four);
        }
      }
      for (; x + 1 < w; x += 2) {
        row[1 + x / 2] = static_cast<std::uint8_t>((from[x] & 0x0F) << 4 | (from[x + 1] & 0x0F));
      }
      if (w % 2 != 0) row[row_bytes] = static_cast<std::uint8_t>((from[w - 1] & 0x0F) << 4);
    }
  };
  constexpr std::size_t least_band = std::size_t{1} << 20;
  const std::size_t bands = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), size / least_band);
  if (bands <= 1) {
    lay_out(0, h);
  } else {
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < bands; ++k) workers.emplace_back([&, k] { lay_out(h * k / bands, h * (k + 1) / bands); });
    for (std::thread& worker : workers) worker.join();
  }
  std::vector<std::uint8_t> stream = packing.own_runs
                                         ? run_zlib_stream(rows.get(), size, threads)
                                         : zlib_stream_in_parts(rows.get(), size, window_bits_for(size), packing, threads);
  if (stream.empty()) return {};
  narrow_header_window(stream, size);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.reserve(png.size() + stream.size() + (stream.size() / idat_chunk_size + 5) * 12 + 13 + 48);
  Chunks chunks(png);
  const auto byte = [](int v, int shift) { return static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> shift) & 0xFF); };
  const std::uint8_t header[13] = {
      byte(width, 24), byte(width, 16), byte(width, 8), byte(width, 0),
      byte(height, 24), byte(height, 16), byte(height, 8), byte(height, 0),
      static_cast<std::uint8_t>(two ? 4 : 8),  // bits per index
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
  chunks.put_stream(stream, threads);
  chunks.put("IEND", nullptr, 0);
  return png;
}

}  // namespace torvan
